#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Kestrova developers
# Folding and the filter of the output pane at scale, on listings in the walk's own form made in
# memory (kestrova-bench-pane --fold and --filter). Fold and unfold of the top folder, which holds
# nearly all of the tree, of the heading, of the last folder, and of every folder at once, each
# until the viewport is painted, at 1,000,000 and at 16,777,216 lines (a full pane), against the
# goal of 50 ms, with a scroll for comparison. Then "只显示匹配行" on 1,000,000 lines, until the
# filter is done and painted, for a text found once, the folder lines, "txt" in nearly every line,
# and a text that needs Qt's case rules to be found ignoring case (line by line), against the goal
# of 1 s, with the longest time the event loop went without a turn meanwhile. Medians and
# quartiles over the rounds of one process each; the load average is printed before each, as the
# figures mean little on a busy machine.
#
#   bench/fold.sh [ROUNDS (7)]     BUILD=build: configured (Release, with the benchmarks) where it
#   is not yet, and kestrova-bench-pane built. FILTER_ROUNDS (5) rounds of each filter;
#   FILTER_LINES (1000000); FULL=0 leaves out the full pane (about 10 s and 1.5 GB).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-7}
build=${BUILD:-build}
export QT_QPA_PLATFORM=offscreen

if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DKESTROVA_BUILD_BENCH=ON >/dev/null
else
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTROVA_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target kestrova-bench-pane >/dev/null

bench="$build/bench/kestrova-bench-pane"
load() { echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"; }
sizes=(1000000)
[ "${FULL:-1}" = 0 ] || sizes+=(16777216)
for lines in "${sizes[@]}"; do
  load
  "$bench" --fold "$lines" "$rounds" 2>/dev/null
  echo
done
load
"$bench" --filter "${FILTER_LINES:-1000000}" "${FILTER_ROUNDS:-5}" 2>/dev/null
