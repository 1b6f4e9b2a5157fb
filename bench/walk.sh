#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Kestrova developers
# Times kestrova-list against its peers, the fastest public walkers: bfs 4.1.4 (built from
# ../shared/peers when it is there; BFS=path to give another) at -j16 and at its default, fdfind -uu
# -j16 and at its default, and find; on a local tree also the floor, a walk that only calls
# getdents64 and openat (with --print, one that also writes the listing's lines), and tree.
# Every round runs every command once, in an order rotated from round to round, so that the
# commands share the machine's state and its noise; each command's wall, CPU and system time (from
# the child's rusage) is recorded, and the report gives each one's medians and the medians of its
# per-round ratios to the others, "best" being the fastest peer of that round, with the quartiles
# of those ratios as a measure of the noise. After the rounds, one more run of each command tells
# how many of its threads were inside a call to the file system, sampled every 10 ms (bench/
# inFlight.py): the depth of requests it keeps the storage busy with.
#
#   bench/walk.sh [--cold | --share DELAY [--threads N] | --sshfs DELAY] [--rounds N]
#                 [--compare OTHER-KESTROVA-LIST] [--only "NAME..."] [--check] [TREE]
#
# TREE: a number of entries for a synthetic bushy tree (1000000 if none is given; 30000 on a
# share), chain:DEPTH for a chain of folders, siblings:DEPTH for a chain with an empty folder after
# the branch at every level, or the path of an existing folder (/ included). Trees are made under
# TREE_DIR (default $BUILD/bench-trees, BUILD=build).
#   --cold     drop the caches before every run (root only). Also gives the depth of requests the
#              disk saw, from /proc/diskstats: on average over the run ("queue", as iostat's
#              aqu-sz) and while it was busy ("busy depth").
#   --share    list TREE through kestrova-test-fs, the tests' FUSE pass-through, waiting DELAY
#              (1ms, 5ms) before every lookup, getattr, opendir and readdir, as a share across a
#              network does, answering at most --threads requests at once (libfuse's default, 10,
#              unless told); mounted fresh before every run, so that nothing is cached. Also gives
#              the requests the share had in flight, on average and at most.
#   --sshfs    list TREE through sshfs, from an sshd on 127.0.0.1 reached through
#              bench/latencyProxy.py, which adds a round trip of DELAY milliseconds (1, 5);
#              mounted fresh before every run.
#   --compare  another build's kestrova-list, timed alongside as "compare" (say, the last commit's).
#   --only     run only the commands named (kestrova-list, compare, find, floor, floor+print,
#              fdfind, fdfind-j16, bfs, bfs-j16, tree), for more rounds of the ones that matter.
#   --check    also check that every folder `find` reaches appears in the listing.
# Rounds: 9 warm, 5 cold, 3 on a share. Needs bash, awk and python3; fdfind (Debian's fd-find,
# which `make bench` installs) and tree are used when installed; FUSE and the tests' build for
# --share; openssh-server and sshfs for --sshfs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
trees=${TREE_DIR:-$build/bench-trees}
cold=false
share=""
threads=10
sshfs=""
check=false
rounds=""
compare=""
only=""
target=""
while [ $# -gt 0 ]; do
  case $1 in
    --cold) cold=true ;;
    --share) share=$2; shift ;;
    --threads) threads=$2; shift ;;
    --sshfs) sshfs=${2%ms}; shift ;;
    --check) check=true ;;
    --rounds) rounds=$2; shift ;;
    --compare) compare=$2; shift ;;
    --only) only=$2; shift ;;
    -*) echo "walk.sh: unknown option $1" >&2; exit 2 ;;
    *) target=$1 ;;
  esac
  shift
done
remote=false
[ -n "$share$sshfs" ] && remote=true
target=${target:-$($remote && echo 30000 || echo 1000000)}
rounds=${rounds:-$($cold && echo 5 || { $remote && echo 3; } || echo 9)}

case $target in
  chain:* | siblings:*)
    tree="$trees/${target%%:*}-${target#*:}"
    [ -d "$tree" ] || { mkdir -p "$trees"; "$build/bench/kestrova-bench-mktree" "--${target%%:*}" "$tree" "${target#*:}"; } ;;
  *[!0-9]*) tree=$target ;;
  *)
    tree="$trees/tree-$target"
    [ -d "$tree" ] || { mkdir -p "$trees"; "$build/bench/kestrova-bench-mktree" "$tree" "$target"; } ;;
esac
tree=$(realpath "$tree")
[ -d "$tree" ] || { echo "walk.sh: $tree is not a folder" >&2; exit 2; }
if $cold && ! [ -w /proc/sys/vm/drop_caches ]; then
  echo "walk.sh: --cold drops the caches and must run as root" >&2
  exit 2
fi
if $cold && $remote || [ -n "$share" ] && [ -n "$sshfs" ]; then
  echo "walk.sh: --cold, --share and --sshfs do not go together" >&2
  exit 2
fi

# bfs, built once outside the project's tree, as its README in ../shared/peers says.
bfs=${BFS:-}
peers=$(realpath -m ../shared/peers)
if [ -z "$bfs" ] && [ -f "$peers/bfs-4.1.4.tar.gz" ]; then
  bfs="$build/peers/bfs-4.1.4/bin/bfs"
  if [ ! -x "$bfs" ]; then
    mkdir -p "$build/peers"
    tar -xzf "$peers/bfs-4.1.4.tar.gz" -C "$build/peers"
    (cd "$build/peers/bfs-4.1.4" && ./configure --enable-release --without-liburing >/dev/null &&
      make -j"$(nproc)" >/dev/null) || bfs=""
  fi
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source bench/share.sh
share_source=$tree share_mount="$scratch/share" share_report="$scratch/report"
if [ -n "$share" ]; then
  share_usable || { echo "walk.sh: --share needs FUSE, fusermount3 and $share_fs" >&2; exit 2; }
  share_options=(--report --delay="$share" --threads="$threads")
  mkdir "$share_mount"
  trap 'unmount_share; rm -rf "$scratch"' EXIT
  tree=$share_mount
  mount_fresh() { : >"$share_report"; mount_share; }
  unmount_fresh() { unmount_share; }
elif [ -n "$sshfs" ]; then
  sshfs_usable || { echo "walk.sh: --sshfs needs sshfs and openssh-server" >&2; exit 2; }
  sshfs_delay=$sshfs
  mkdir "$share_mount"
  sshfs_start
  trap 'sshfs_unmount; sshfs_stop; rm -rf "$scratch"' EXIT
  tree=$share_mount
  mount_fresh() { sshfs_mount; }
  unmount_fresh() { sshfs_unmount; }
else
  mount_fresh() { :; }
  unmount_fresh() { :; }
fi
# The disk that holds the tree, for its queue depth on cold runs.
disk=$(basename "$(df --output=source "$tree" 2>/dev/null | tail -n 1)")
disk_stats() { awk -v disk="$disk" '$3 == disk { print $12, $13, $14 }' /proc/diskstats; }

declare -A commands=([kestrova-list]="$build/cli/kestrova-list --color=never $tree")
names=(kestrova-list)
if [ -n "$compare" ]; then
  commands[compare]="$compare --color=never $tree"
  names+=(compare)
fi
if ! $remote; then
  commands[find]="find $tree"
  commands[floor]="$build/bench/kestrova-bench-floor $tree"
  commands[floor+print]="$build/bench/kestrova-bench-floor --print $tree"
  names+=(find floor floor+print)
fi
if [ -n "$bfs" ]; then
  commands[bfs-j16]="$bfs -j16 $tree"
  commands[bfs]="$bfs $tree"
  names+=(bfs-j16 bfs)
fi
if command -v fdfind >/dev/null; then
  commands[fdfind-j16]="fdfind -uu -j16 . $tree"
  commands[fdfind]="fdfind -uu . $tree"
  names+=(fdfind-j16 fdfind)
fi
if ! $cold && ! $remote && command -v tree >/dev/null; then
  commands[tree]="tree -a -U $tree"
  names+=(tree)
fi
if [ -n "$only" ]; then
  kept=()
  for name in "${names[@]}"; do [[ " $only " == *" $name "* ]] && kept+=("$name"); done
  names=("${kept[@]}")
fi
peer_names=""
for name in bfs-j16 bfs fdfind-j16 fdfind find; do
  [[ " ${names[*]} " == *" $name "* ]] && peer_names="$peer_names $name"
done

results="$scratch/results"
: >"$results"
drop() { sync; echo 3 >/proc/sys/vm/drop_caches; }
# One run: "name round wall user sys depth busy-depth", seconds, from bash's own rusage of the
# child; the depths are the disk's on cold runs, the share's mean and most requests in flight on
# the FUSE share, "-" otherwise.
run() {
  local name=$1 round=$2 depth="- -"
  $cold && drop
  mount_fresh
  local before
  before=$(disk_stats)
  local TIMEFORMAT="%3R %3U %3S"
  { time ${commands[$name]} >/dev/null 2>&1; } 2>"$scratch/time" || true
  if $cold && [ -n "$before" ]; then
    depth=$(echo "$before $(disk_stats) $(cut -d' ' -f1 "$scratch/time")" | awk '{
      ticks = $5 - $2; weighted = $6 - $3
      printf "%.1f %.1f", weighted / ($7 * 1000), (ticks > 0 ? weighted / ticks : 0) }')
  fi
  unmount_fresh
  if [ -n "$share" ]; then
    depth=$(sed -nE 's/.*, ([0-9.]+) in flight on average, at most ([0-9]+) in flight.*/\1 \2/p' \
      "$share_report" | tail -n 1)
    depth=${depth:-- -}
  fi
  echo "$name $round $(cat "$scratch/time") $depth" >>"$results"
}

if ! $cold && ! $remote; then
  for name in "${names[@]}"; do ${commands[$name]} >/dev/null 2>&1 || true; done
fi
count=${#names[@]}
for ((round = 0; round < rounds; ++round)); do
  for ((i = 0; i < count; ++i)); do
    run "${names[(i + round) % count]}" "$round"
  done
done

# One more run of each, sampled for the threads inside a call to the file system.
sampled="$scratch/sampled"
: >"$sampled"
for name in "${names[@]}"; do
  $cold && drop
  mount_fresh
  ${commands[$name]} >/dev/null 2>&1 &
  pid=$!
  echo "$name $(python3 bench/inFlight.py "$pid")" >>"$sampled"
  wait "$pid" || true
  unmount_fresh
done

$cold && mode="cold (caches dropped before every run)" || mode="warm"
[ -n "$share" ] && mode="on kestrova-test-fs over $share_source, $share a request, $threads server threads, mounted fresh for every run"
[ -n "$sshfs" ] && mode="on sshfs over $share_source, a round trip of ${sshfs}ms through a proxy, mounted fresh for every run"
mount_fresh
# A folder read only in part (one of /proc's, say) makes the exit status 1: the lines still count.
lines=$( (${commands[kestrova-list]} 2>/dev/null || true) | wc -l)
unmount_fresh
echo "tree: $share_source, $lines lines of listing; $rounds rounds, $mode"
references=""
for name in compare find floor+print fdfind-j16 bfs-j16; do
  [[ " ${names[*]} " == *" $name "* ]] && references="$references $name"
done
[ -n "$peer_names" ] && references="$references best"
depthName=""
$cold && depthName="   queue  busy depth"
[ -n "$share" ] && depthName=" share: mean  most"
awk -v names="${names[*]}" -v refs="$references" -v peers="$peer_names" -v depthName="$depthName" \
    -v sampled="$sampled" '
  function sortd(a, n,   i, j, t) {
    for (i = 2; i <= n; ++i) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; --j) a[j + 1] = a[j]; a[j + 1] = t }
  }
  function quant(a, n, q,   x, i) { x = 1 + (n - 1) * q; i = int(x); return i >= n ? a[n] : a[i] + (x - i) * (a[i + 1] - a[i]) }
  BEGIN { while ((getline line < sampled) > 0) { split(line, f, " "); inside[f[1]] = f[2] "/" f[3] } }
  { wall[$1, $2] = $3; cpu[$1, $2] = $4 + $5; sys[$1, $2] = $5; depth[$1, $2] = $6; busy[$1, $2] = $7
    if ($2 + 1 > rounds) rounds = $2 + 1 }
  END {
    n = split(names, name, " "); r = split(refs, ref, " "); p = split(peers, peer, " ")
    for (i = 0; i < rounds; ++i) {
      best = 0
      for (k = 1; k <= p; ++k) if ((peer[k], i) in wall && (best == 0 || wall[peer[k], i] < best)) best = wall[peer[k], i]
      wall["best", i] = best
    }
    printf "%-14s %8s %8s %8s", "command", "wall ms", "cpu ms", "sys ms"
    for (k = 1; k <= r; ++k) printf " %19s", "wall/" ref[k]
    printf " %9s", "in calls"
    if (depthName != "") printf " %s", depthName
    printf "\n"
    for (c = 1; c <= n; ++c) {
      m = 0; for (i = 0; i < rounds; ++i) if ((name[c], i) in wall) { ++m; w[m] = wall[name[c], i]; u[m] = cpu[name[c], i]; s[m] = sys[name[c], i] }
      sortd(w, m); sortd(u, m); sortd(s, m)
      printf "%-14s %8.0f %8.0f %8.0f", name[c], 1000 * quant(w, m, 0.5), 1000 * quant(u, m, 0.5), 1000 * quant(s, m, 0.5)
      for (k = 1; k <= r; ++k) {
        m = 0
        for (i = 0; i < rounds; ++i) if (wall[ref[k], i] > 0) { ++m; q[m] = wall[name[c], i] / wall[ref[k], i] }
        sortd(q, m)
        if (m == 0) printf " %19s", "-"
        else printf " %5.2f [%5.2f-%5.2f]", quant(q, m, 0.5), quant(q, m, 0.25), quant(q, m, 0.75)
      }
      printf " %9s", (name[c] in inside) ? inside[name[c]] : "-"
      if (depthName != "") {
        m = 0; k = 0
        for (i = 0; i < rounds; ++i) {
          if (depth[name[c], i] != "-" && depth[name[c], i] != "") { ++m; d[m] = depth[name[c], i] }
          if (busy[name[c], i] != "-" && busy[name[c], i] != "") { ++k; b[k] = busy[name[c], i] }
        }
        sortd(d, m); sortd(b, k)
        printf " %10s", m ? sprintf("%.1f", quant(d, m, 0.5)) : "-"
        if (k) printf " %5.0f", quant(b, k, 0.5)
      }
      printf "\n"
    }
    print "ratios: medians of per-round ratios [first and third quartiles]; best: the fastest peer of each round"
    print "in calls: threads inside a call to the file system, mean/most, in one more run sampled every 10 ms"
    if (depthName ~ /queue/) print "queue: requests in flight at the disk, on average over the run; busy depth: on average while it was busy (medians)"
    if (depthName ~ /share/) print "share: the requests the share had in flight, on average from its first to its last, and at most (medians)"
  }' "$results"

# Every folder that find reaches must appear as a folder line, those under hidden folders aside.
if $check; then
  listing="$scratch/listing" found="$scratch/found"
  mount_fresh
  ${commands[kestrova-list]} >"$listing" 2>/dev/null || true
  find "$tree" -type d -print0 2>/dev/null >"$found" || true
  unmount_fresh
  python3 - "$tree" "$listing" "$found" <<'EOF'
import sys
root, listing, found = sys.argv[1], sys.argv[2], sys.argv[3]
# The escapes of listing/characterPolicy.cpp: controls, line separators and Unicode's default
# ignorables (15.0), less the joiners and variation selectors; tags only in the three flags.
IGNORABLE = [(0x00AD, 0x00AD), (0x034F, 0x034F), (0x061C, 0x061C), (0x115F, 0x1160),
             (0x17B4, 0x17B5), (0x180B, 0x180F), (0x200B, 0x200F), (0x202A, 0x202E),
             (0x2060, 0x206F), (0x3164, 0x3164), (0xFE00, 0xFE0F), (0xFEFF, 0xFEFF),
             (0xFFA0, 0xFFA0), (0xFFF0, 0xFFF8), (0x1BCA0, 0x1BCA3), (0x1D173, 0x1D17A),
             (0xE0000, 0xE0FFF)]
SHOWN = [(0x180B, 0x180D), (0x180F, 0x180F), (0x200C, 0x200D), (0xFE00, 0xFE0F),
         (0xE0100, 0xE01EF)]
BREAKS = [(0x00, 0x1F), (0x7F, 0x9F), (0x2028, 0x2029)]
FLAGS = ["\U0001F3F4" + "".join(chr(0xE0000 + ord(c)) for c in code) + "\U000E007F"
         for code in ("gbeng", "gbsct", "gbwls")]
def within(c, ranges):
    return any(first <= c <= last for first, last in ranges)
def escaped(ch):
    c = ord(ch)
    return within(c, BREAKS) or (within(c, IGNORABLE) and not within(c, SHOWN))
def shown(raw):
    out, text, i = [], raw.decode("utf-8", "surrogateescape"), 0
    while i < len(text):
        ch = text[i]
        flag = next((f for f in FLAGS if text.startswith(f, i)), None) if ch == "\U0001F3F4" else None
        if flag:
            out.append(flag)
            i += len(flag)
            continue
        if "\udc80" <= ch <= "\udcff":
            out.append("\\x%02X" % (ord(ch) - 0xDC00))
        elif ch == "\\":
            out.append("\\\\")
        elif escaped(ch):
            out.extend("\\x%02X" % b for b in ch.encode())
        else:
            out.append(ch)
        i += 1
    return "".join(out)
listed, stack = set(), []
with open(listing, encoding="utf-8", errors="replace") as lines:
    next(lines)
    for line in lines:
        line, depth = line.rstrip("\n"), 0
        while line.startswith("│  "):
            line, depth = line[3:], depth + 1
        if line.startswith("├文件夹"):
            name = line[line.index("[") + 1:-1]
            del stack[depth:]
            stack.append(name)
            listed.add("/".join(stack))
prefix = root.rstrip("/").encode() + b"/"
missing = []
for path in open(found, "rb").read().split(b"\0"):
    if not path.startswith(prefix) or path.rstrip(b"/") == prefix.rstrip(b"/"):
        continue
    parts = path[len(prefix):].split(b"/")
    if any(part.startswith(b".") for part in parts):
        continue
    if "/".join(shown(part) for part in parts) not in listed:
        missing.append(path.decode("utf-8", "replace"))
areas = {}
for path in missing:
    area = "/".join(path.split("/")[:3])
    areas[area] = areas.get(area, 0) + 1
print("check: %d folder lines listed; %d folders that find reached are missing" % (len(listed), len(missing)))
for area, count in sorted(areas.items(), key=lambda item: -item[1])[:10]:
    print("  %6d under %s" % (count, area))
EOF
fi
