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

# The same tree through sshfs instead: Debian's SFTP client and an sshd of our own on 127.0.0.1,
# reached through bench/latencyProxy.py, which adds a round trip of sshfs_delay milliseconds. The
# server and the proxy are started once (sshfs_start) and stopped with sshfs_stop; the share is
# mounted fresh for every run, so that nothing is cached.
sshfs_dir="" sshfs_delay=1 sshd_pid="" proxy_pid=""
sshfs_usable() { command -v sshfs >/dev/null && [ -x /usr/sbin/sshd ] && command -v ssh-keygen >/dev/null; }
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
sshfs_start() {
  sshfs_dir=$(mktemp -d)
  ssh-keygen -q -t ed25519 -N "" -f "$sshfs_dir/host_key"
  ssh-keygen -q -t ed25519 -N "" -f "$sshfs_dir/key"
  cp "$sshfs_dir/key.pub" "$sshfs_dir/authorized_keys"
  sshd_port=$(free_port) proxy_port=$(free_port)
  cat >"$sshfs_dir/sshd_config" <<CONFIG
ListenAddress 127.0.0.1
Port $sshd_port
HostKey $sshfs_dir/host_key
AuthorizedKeysFile $sshfs_dir/authorized_keys
PidFile $sshfs_dir/sshd.pid
PermitRootLogin prohibit-password
PasswordAuthentication no
StrictModes no
UsePAM no
Subsystem sftp internal-sftp
CONFIG
  mkdir -p /run/sshd
  /usr/sbin/sshd -D -e -f "$sshfs_dir/sshd_config" 2>"$sshfs_dir/sshd.log" &
  sshd_pid=$!
  python3 "$(dirname "${BASH_SOURCE[0]}")/latencyProxy.py" "$proxy_port" "$sshd_port" "$sshfs_delay" \
    >"$sshfs_dir/proxy.log" 2>&1 &
  proxy_pid=$!
  local i
  for ((i = 0; i < 500; ++i)); do
    grep -q ready "$sshfs_dir/proxy.log" 2>/dev/null && return 0
    sleep 0.01
  done
  echo "$(basename "$0"): the latency proxy did not start" >&2
  exit 1
}
sshfs_mount() {
  sshfs -o "port=$proxy_port,IdentityFile=$sshfs_dir/key,StrictHostKeyChecking=no" \
    -o "UserKnownHostsFile=/dev/null,BatchMode=yes,LogLevel=ERROR" \
    "$(id -un)@127.0.0.1:$share_source" "$share_mount"
}
sshfs_unmount() { fusermount3 -u -z "$share_mount" 2>/dev/null || true; }
sshfs_stop() {
  local pid
  for pid in $proxy_pid $sshd_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  proxy_pid="" sshd_pid=""
  [ -n "$sshfs_dir" ] && rm -rf "$sshfs_dir"
  sshfs_dir=""
}
