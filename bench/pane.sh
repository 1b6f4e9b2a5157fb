#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Kestrova developers
# The Output command through the window, with its event loop running, against kestrova-list on
# the same tree of a million entries, taking turns round after round: medians of each, of their
# per-round ratios, of the time to the first lines and of the longest time the window's event
# loop went without a turn during the run. The same on a share across a network (a FUSE
# pass-through that waits SHARE_DELAY before every request, mounted fresh before every run), and
# the time from Stop (Esc) to an idle window, on the local tree and on a share whose folder has
# stopped answering. Then how long expanding a folder of 100,000 subfolders holds up the folder
# tree. Then the pane at scale, on listings made in memory: finding the one match at the far end
# of 1,000,000 and of 16,777,216 lines (against a bare memmem of the same text), pasting all of
# 1,100,000 lines and of a full pane as HTML and as text (HTML also against the way it was first
# made, at 1.1M lines), and the memory left once a full pane is replaced by a small listing.
#
#   bench/pane.sh [ENTRIES (1000000)] [ROUNDS (5)]     BUILD=build, TREE_DIR=$BUILD/bench-trees
#   SHARE_ENTRIES (30000) and SHARE_DELAY (1ms) for the share, SHARE_ROUNDS (3); the share needs
#   FUSE and the tests' build of kestrova-test-fs, and is left out without them.
#   SCALE_ROUNDS (3) rounds of each figure at scale; REFERENCE_AT_CAPACITY=1 also times the first
#   HTML copy on a full pane (about half a minute and 6 GB). ONLY_RUN=1 stops after the runs.
set -euo pipefail
cd "$(dirname "$0")/.."
entries=${1:-1000000}
rounds=${2:-5}
build=${BUILD:-build}
trees=${TREE_DIR:-$build/bench-trees}
tree="$trees/tree-$entries"
wide="$trees/wide-100000"
export QT_QPA_PLATFORM=offscreen

mkdir -p "$trees"
[ -d "$tree" ] || "$build/bench/kestrova-bench-mktree" "$tree" "$entries"
if [ ! -d "$wide" ]; then
  mkdir -p "$wide.part" && (cd "$wide.part" && seq -f 'folder-%06g' 100000 | xargs mkdir)
  mv "$wide.part" "$wide"
fi

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
field() { sed -E "s/.*[ ^]$1=([0-9.]+).*/\\1/" <<<" $2"; }
seconds_of() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  awk -v d=$((end - start)) 'BEGIN { printf "%.3f", d / 1e9 }'
}

# Rounds of the window's run against kestrova-list on $1; `mount`/`unmount` around every run when
# $2 is "share".
compare_runs() {
  local path=$1 share=${2:-} rounds_here=$3
  local pane_seconds=() list_seconds=() ratios=() firsts=() stalls=() line=""
  for ((round = 0; round < rounds_here; ++round)); do
    [ -n "$share" ] && mount_share
    line=$("$build/bench/kestrova-bench-pane" "$path" 2>/dev/null | tail -n 1)
    [ -n "$share" ] && unmount_share && mount_share
    local list
    list=$(seconds_of "$build/cli/kestrova-list" --color=never "$path")
    [ -n "$share" ] && unmount_share
    local pane
    pane=$(field seconds "$line")
    pane_seconds+=("$pane") list_seconds+=("$list")
    ratios+=("$(awk -v p="$pane" -v l="$list" 'BEGIN { printf "%.3f", p / l }')")
    firsts+=("$(field first_lines_ms "$line")") stalls+=("$(field longest_stall_ms "$line")")
  done
  echo "  last window run: $line"
  echo "  window $(median "${pane_seconds[@]}") s, kestrova-list $(median "${list_seconds[@]}") s," \
    "window / kestrova-list $(median "${ratios[@]}") (median of $rounds_here rounds;" \
    "range $(printf '%s\n' "${ratios[@]}" | sort -g | head -1)-$(printf '%s\n' "${ratios[@]}" | sort -g | tail -1))"
  echo "  first lines $(median "${firsts[@]}") ms, longest event-loop stall" \
    "$(median "${stalls[@]}") ms (medians; stalls $(printf '%s ' "${stalls[@]}"))"
}

source bench/share.sh

"$build/cli/kestrova-list" --color=never "$tree" >/dev/null  # warm the caches
echo "window run against kestrova-list, $tree, warm:"
compare_runs "$tree" "" "$rounds"
stops=()
for ((round = 0; round < rounds; ++round)); do
  line=$("$build/bench/kestrova-bench-pane" --stop "$tree" 300 2>/dev/null | tail -n 1)
  stops+=("$(field stop_ms "$line")")
done
echo "  Stop (Esc) 300 ms into the run to an idle window: $(median "${stops[@]}") ms (median; last: $line)"

if share_usable; then
  share_entries=${SHARE_ENTRIES:-30000}
  share_delay=${SHARE_DELAY:-1ms}
  share_source="$trees/tree-$share_entries"
  [ -d "$share_source" ] || "$build/bench/kestrova-bench-mktree" "$share_source" "$share_entries"
  share_mount=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-share-XXXXXX")
  trap 'unmount_share; rmdir "$share_mount" 2>/dev/null || true' EXIT
  share_options=(--delay="$share_delay")
  echo "window run against kestrova-list, a share of $share_entries entries, $share_delay a request:"
  compare_runs "$share_mount" share "${SHARE_ROUNDS:-3}"
  # A folder that stops answering: the walk waits in the kernel for good; Stop must not.
  hung=$(cd "$share_source" && find . -mindepth 1 -maxdepth 1 -type d | sort | tail -n 1)
  share_options=(--hang="${hung#./}")
  stops=()
  result=$(mktemp)
  for ((round = 0; round < rounds; ++round)); do
    mount_share
    # The process cannot end while its walk waits in the kernel, which answers only once the share
    # goes: read its figures first, then take the share away, then wait for it.
    "$build/bench/kestrova-bench-pane" --stop "$share_mount" 1000 >"$result" 2>/dev/null &
    bench_pid=$!
    for ((i = 0; i < 3000; ++i)); do
      grep -q stop_ms "$result" && break
      sleep 0.01
    done
    unmount_share
    wait "$bench_pid" || true
    line=$(tail -n 1 "$result")
    stops+=("$(field stop_ms "$line")")
  done
  rm -f "$result"
  echo "  Stop (Esc) while the walk waits on a folder that never answers: $(median "${stops[@]}") ms" \
    "(median; last: $line)"
else
  echo "share: left out (no FUSE, or no $share_fs: build with the tests)"
fi
[ -n "${ONLY_RUN:-}" ] && exit 0

KESTROVA_BENCH_USABILITY=1 "$build/bench/kestrova-bench-pane" "$tree" 2>/dev/null | tail -n 1
echo "folder tree, expanding 100,000 subfolders: $("$build/bench/kestrova-bench-tree" "$wide" 2>/dev/null)"

capacity=16777216
scale_rounds=${SCALE_ROUNDS:-3}
for lines in 1000000 $capacity; do
  finds=() scans=() stalls=()
  for ((round = 0; round < scale_rounds; ++round)); do
    line=$("$build/bench/kestrova-bench-pane" --find $lines 2>/dev/null | tail -n 1)
    finds+=("$(field find_ms "$line")") scans+=("$(field scan_ms "$line")")
    stalls+=("$(field longest_stall_ms "$line")")
  done
  echo "find at the far end of $lines lines: $(median "${finds[@]}") ms, memmem" \
    "$(median "${scans[@]}") ms, longest event-loop stall $(median "${stalls[@]}") ms (medians)"
done
for lines in 1100000 $capacity; do
  html=() html_mb=() text=() text_mb=() ref=() ref_mb=() line=""
  rounds_here=$scale_rounds
  [ $lines = $capacity ] && rounds_here=1
  for ((round = 0; round < rounds_here; ++round)); do
    reference=
    [ $lines != $capacity ] || [ -n "${REFERENCE_AT_CAPACITY:-}" ] && reference=1
    line=$(KESTROVA_BENCH_REFERENCE=$reference "$build/bench/kestrova-bench-pane" --paste $lines \
      2>/dev/null | tail -n 1)
    html+=("$(field html_ms "$line")") html_mb+=("$(field html_mb "$line")")
    text+=("$(field text_ms "$line")") text_mb+=("$(field text_mb "$line")")
    if [ -n "$reference" ]; then
      ref+=("$(field reference_html_ms "$line")") ref_mb+=("$(field reference_html_mb "$line")")
    fi
  done
  echo "paste of $lines lines: $line"
  echo "  HTML $(median "${html[@]}") ms, +$(median "${html_mb[@]}") MB peak;" \
    "text $(median "${text[@]}") ms, +$(median "${text_mb[@]}") MB peak"
  if [ ${#ref[@]} -gt 0 ]; then
    awk -v n="$(median "${html[@]}")" -v r="$(median "${ref[@]}")" -v m="$(median "${ref_mb[@]}")" \
      'BEGIN { printf "  HTML as first made: %d ms, +%d MB peak; now %.1f times faster\n", r, m, r / n }'
  fi
done
echo "memory once a full pane is replaced: $("$build/bench/kestrova-bench-pane" --reclaim $capacity \
  2>/dev/null | tail -n 1)"
