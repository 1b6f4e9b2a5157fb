#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Kestrova developers
# The listing kept as a document. "另存为..." through the window, its dialog answered, of the
# listing of a tree of a million entries as text, HTML, RTF and JSON, against kestrova-list writing
# the same document to a file, taking turns round after round: medians of the time, of their ratio,
# of the growth of the window's peak memory during the save and of the longest time its event loop
# went without a turn, and kestrova-list's whole peak memory; the two files are compared byte for
# byte. Then kestrova-list writing JSON against writing text, of the same tree into a file, in
# turns: medians of the times and of their ratio. Then the growth of peak memory
# while a full pane (16,777,216 lines, made in memory) is saved. Then "打印..." of 100,000 lines to
# a PDF file: its time and longest event-loop stall; and the preview of the same lines: the time to
# its first page, and the longest event-loop stall while it opens and while it is used from the
# keyboard (pages turned, scrolled, zoomed in and out).
#
#   bench/documents.sh [ENTRIES (1000000)] [ROUNDS (3)]     BUILD=build, TREE_DIR=$BUILD/bench-trees
#   FULL=0 leaves out the full pane (about a minute and 4 GB). PARTS picks what is measured, of
#   "saves json full print" (all of them by default): PARTS=json for JSON against text alone;
#   TYPES the saves' types, of "txt html rtf json".
set -euo pipefail
cd "$(dirname "$0")/.."
entries=${1:-1000000}
rounds=${2:-3}
build=${BUILD:-build}
trees=${TREE_DIR:-$build/bench-trees}
tree="$(realpath -m "$trees/tree-$entries")"
out=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-documents-XXXXXX")
trap 'rm -rf "$out"' EXIT
export QT_QPA_PLATFORM=offscreen
bench="$build/bench/kestrova-bench-pane"

mkdir -p "$trees"
[ -d "$tree" ] || "$build/bench/kestrova-bench-mktree" "$tree" "$entries"

parts=${PARTS:-saves json full print}
want() { [[ " $parts " == *" $1 "* ]]; }

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
field() { sed -E "s/.*[ ^]$1=([0-9.]+).*/\\1/" <<<" $2"; }
milliseconds_of() {
  local start end
  start=$(date +%s%N)
  "$@"
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/cli/kestrova-list" "$tree" >/dev/null  # warm the caches
types=${TYPES:-txt html rtf json}
want saves || types=""
for type in $types; do
  format=$type
  [ $type = txt ] && format=text
  saves=() lists=() ratios=() mbs=() list_mbs=() stalls=() same=yes line=""
  for ((round = 0; round < rounds; ++round)); do
    rm -f "$out/window.$type" "$out/list.$type"
    line=$("$bench" --save "$tree" $type "$out/window.$type" 2>/dev/null | tail -n 1)
    list=$(milliseconds_of /usr/bin/time -f %M -o "$out/list.kb" \
      sh -c "'$build/cli/kestrova-list' --format=$format '$tree' > '$out/list.$type'")
    list_mbs+=("$(awk '{ printf "%.1f", $1 / 1024 }' "$out/list.kb")")
    cmp -s "$out/window.$type" "$out/list.$type" || same=no
    save=$(field save_ms "$line")
    saves+=("$save") lists+=("$list") mbs+=("$(field save_mb "$line")")
    stalls+=("$(field longest_stall_ms "$line")")
    ratios+=("$(awk -v s="$save" -v l="$list" 'BEGIN { printf "%.2f", s / l }')")
  done
  echo "save $type of $(field save_lines "$line") lines ($(stat -c %s "$out/list.$type") bytes):" \
    "window $(median "${saves[@]}") ms, kestrova-list > file $(median "${lists[@]}") ms," \
    "window / kestrova-list $(median "${ratios[@]}"); window +$(median "${mbs[@]}") MB peak," \
    "kestrova-list $(median "${list_mbs[@]}") MB peak in all," \
    "longest event-loop stall $(median "${stalls[@]}") ms (medians of $rounds); same bytes: $same"
done
if want json; then
  texts=() jsons=() ratios=()
  for ((round = 0; round < rounds; ++round)); do
    # Each goes first in every other round.
    for format in $( ((round % 2)) && echo "json text" || echo "text json"); do
      ms=$(milliseconds_of sh -c "'$build/cli/kestrova-list' --format=$format '$tree' > '$out/list.$format'")
      [ $format = json ] && json=$ms || text=$ms
    done
    texts+=("$text") jsons+=("$json")
    ratios+=("$(awk -v j="$json" -v t="$text" 'BEGIN { printf "%.2f", j / t }')")
  done
  echo "kestrova-list > file, json against text: json $(median "${jsons[@]}") ms" \
    "($(stat -c %s "$out/list.json") bytes), text $(median "${texts[@]}") ms" \
    "($(stat -c %s "$out/list.text") bytes), json / text $(median "${ratios[@]}") (medians of $rounds)"
fi
if want full && [ "${FULL:-1}" != 0 ]; then
  line=$("$bench" --save 16777216 html "$out/full.html" 2>/dev/null | tail -n 1)
  echo "save html of a full pane: $line ($(stat -c %s "$out/full.html") bytes)"
  rm -f "$out/full.html"
fi
want print || { echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"; exit 0; }
prints=() stalls=() line=""
for ((round = 0; round < rounds; ++round)); do
  line=$("$bench" --print 100000 "$out/listing.pdf" 2>/dev/null | tail -n 1)
  prints+=("$(field print_ms "$line")") stalls+=("$(field longest_stall_ms "$line")")
done
echo "print 100,000 lines to PDF: $(median "${prints[@]}") ms, longest event-loop stall" \
  "$(median "${stalls[@]}") ms (medians of $rounds; last: $line)"
echo "preview of the same: $(KESTROVA_BENCH_PREVIEW=1 "$bench" --print 100000 "$out/listing.pdf" \
  2>/dev/null | tail -n 1)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
