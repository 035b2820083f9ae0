#!/usr/bin/env bash
# System calls of whole runs of the real door, counted with strace: an aborted run (the caller
# presses Return at the tag prompt) and a stored run (tag, alias kept, two colours), each on a
# stdio line with DOOR_CONSOLE=none and a full wall of fifteen tags. Prints, per build, the
# write() calls of the save (to graffo.dat rewritten in place, or to graffo.tmp), all write()
# calls, the stats of paths (path mapping and existence tests; the stats of open descriptors are
# left out), the directory reads (getdents64) of the case-insensitive matching, the opens of
# /proc/meminfo (the free-memory figure) and all system calls of the run.
# Usage: bench/syscalls.sh BUILD_DIR [BASELINE_BUILD_DIR]
set -euo pipefail
command -v strace >/dev/null || { echo "strace is not installed" >&2; exit 1; }

node() {  # writes a BBS tree for node 1 into $1 with the bbsfiles of build $2
  local root=$1 build=$2
  rm -rf "$root" && mkdir -p "$root/door"
  printf 'dataDir = %s\nsystemDir = %s\nlogDir = %s\ncommDriver = 2\ncommPort = 1\nportSpeed = 38400\ndataBits = 8\nscreen25 = true\n' \
    "$root" "$root" "$root" | "$build/bbsfiles" write config "$root/CONFIG.1"
  printf 'userName = Bench Caller\ngraphicsMode = ANS\npageLength = 24\ntimeLeftSeconds = 3600\nstatusLineOn = true\nnodeNumber = 1\ntimeBaseClock = %s\n' \
    "$(date +%H:%M:%S)" | "$build/bbsfiles" write dropfile "$root/QUODOOR.1"
  local n
  for n in $(seq 1 15); do printf '@X0%dTag number %d, written by a caller before this one @X07Caller %d\r\n' \
    $((n % 7 + 1)) "$n" "$n"; done > "$root/door/graffo.dat"
  printf '15\r\n' >> "$root/door/graffo.dat"
}

# run BUILD INPUT LABEL: one traced run; the input stays open until the door ends.
run() {
  local build=$1 input=$2 label=$3 root trace
  root=$(mktemp -d /tmp/graffo-syscalls-XXXXXX)
  node "$root" "$build"
  trace="$root/trace"
  (printf '%b' "$input"; sleep 3) | (cd "$root/door" && QUORIN=$root DOOR_COM1=stdio DOOR_CONSOLE=none \
    strace -f -y -qq -o "$trace" \
    "$build/graffo" 1 >/dev/null 2>&1) || true
  local save all stats scans meminfo calls
  save=$(grep -c -E '^[0-9 ]*(write|writev)\([0-9]+<[^>]*graffo\.(tmp|dat)>' "$trace" || true)
  all=$(grep -c -E '^[0-9 ]*(write|writev)\(' "$trace" || true)
  stats=$(grep -c -E '^[0-9 ]*(newfstatat|statx)\(AT_FDCWD|^[0-9 ]*(stat|lstat)\(' "$trace" || true)
  scans=$(grep -c -E '^[0-9 ]*getdents64\(' "$trace" || true)
  meminfo=$(grep -c -E '^[0-9 ]*(openat|open)\(.*"/proc/meminfo"' "$trace" || true)
  calls=$(grep -c -v -E '^[0-9 ]*(\+\+\+|---)' "$trace" || true)
  printf '%-8s %-28s save writes %2s   all writes %3s   path stats %3s   directory reads %3s   meminfo %s   calls %4s\n' \
    "$label" "$build" "$save" "$all" "$stats" "$scans" "$meminfo" "$calls"
  rm -rf "$root"
}

for b in "$@"; do
  build=$(cd "$b" && pwd)
  run "$build" '\r' aborted
  run "$build" 'Hello wall\r\r12' stored
done
