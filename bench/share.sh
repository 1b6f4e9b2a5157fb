# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Kestrova developers
# A share across a network for the benchmarks, sourced by them: kestrova-test-fs (the tests' build)
# mounting share_source on share_mount with share_options, fresh for every run. With share_report
# set to a file, the fixture's own messages (its --report line) go there.
share_fs="$build/tests/fuse/kestrova-test-fs"
share_source="" share_mount="" share_pid="" share_options=() share_report=""
share_usable() { [ -x "$share_fs" ] && [ -e /dev/fuse ] && command -v fusermount3 >/dev/null; }
mount_share() {
  local i
  "$share_fs" "${share_options[@]}" "$share_source" "$share_mount" 2>>"${share_report:-/dev/stderr}" &
  share_pid=$!
  for ((i = 0; i < 500; ++i)); do
    grep -q " $share_mount fuse" /proc/mounts && return 0
    sleep 0.01
  done
  echo "$(basename "$0"): the share did not mount" >&2
  exit 1
}
# The fixture writes its report as it ends: the share is gone once this returns.
unmount_share() {
  kill "$share_pid" 2>/dev/null || true
  wait "$share_pid" 2>/dev/null || true
  fusermount3 -u -z "$share_mount" 2>/dev/null || true
}
