#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Kestrova developers
# Samples, every 10 ms until it ends, how many threads of process PID are inside a call to the file
# system (open, stat, getdents, close): the depth of requests the program keeps the storage busy
# with, whatever the storage. Prints the mean and the most.
#
#   bench/inFlight.py PID
import os
import sys
import time

# x86-64: openat, newfstatat, getdents64, statx, close, open, stat, lstat, fstat, getdents,
# readlinkat, faccessat.
CALLS = {257, 262, 217, 332, 3, 2, 4, 6, 5, 78, 267, 269}
pid = sys.argv[1]
samples, total, most = 0, 0, 0
while True:
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        break
    inside = 0
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/syscall") as f:
                call = f.read().split()[0]
        except (OSError, IndexError):
            continue
        if call.lstrip("-").isdigit() and int(call) in CALLS:
            inside += 1
    try:
        with open(f"/proc/{pid}/stat") as f:
            if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                break
    except (OSError, IndexError):
        break
    samples += 1
    total += inside
    most = max(most, inside)
    time.sleep(0.01)
print(f"{total / samples if samples else 0:.1f} {most}")
