#!/usr/bin/env bash
# graffo-wall list and export on a long graffo.log, measured with /usr/bin/time -v: a full wall of
# fifteen tags and a log of LOG_MB megabytes (default 1024) of tags that are not on the wall, the
# wall's own lines at its very end for fourteen of the slots (one slot is named nowhere, so its
# writer is looked for through the whole log). Prints, per build, the wall time and the peak memory
# of each command; with a second build, that both builds printed the same. A command that fails,
# or output that differs, makes the script fail.
# Usage: bench/wall_log.sh BUILD_DIR [BASELINE_BUILD_DIR]
set -euo pipefail
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed" >&2; exit 1; }
mb=${LOG_MB:-1024}
dir=$(mktemp -d /tmp/graffo-wall-log-XXXXXX)
trap 'rm -rf "$dir"' EXIT

pad() { printf "%-${2}.${2}s" "$1"; }
for n in $(seq 1 15); do
  printf '  @X0%d%s @X07%s\r\n' $((n % 7 + 1)) "$(pad "Tag number $n" 58)" "$(pad "Caller $n" 16)"
done > "$dir/graffo.dat"
printf '15\r\n' >> "$dir/graffo.dat"
yes $'2026-12-01 10:00:00\t1\tSome Caller\tSomeone\tA tag that is not on the wall any more' |
  head -c $((mb * 1024 * 1024)) > "$dir/graffo.log" || true
printf '\r\n' >> "$dir/graffo.log"
for n in $(seq 2 15); do
  printf '2026-12-02 10:%02d:00\t%d\tUser %d\tCaller %d\tTag number %d\r\n' "$n" "$n" "$n" "$n" "$n"
done >> "$dir/graffo.log"
echo "graffo.log: $(du -m "$dir/graffo.log" | cut -f1) MB"

first=""
status=0
for build in "$@"; do
  build=$(cd "$build" && pwd)
  for command in list export; do
    # One run gives both the output and the figures; the log was just written, so the page cache
    # is as warm as a second run would find it.
    if ! /usr/bin/time -v -o "$dir/time" "$build/graffo-wall" "$dir" "$command" > "$dir/out" 2> "$dir/err"; then
      echo "$build/graffo-wall $command: FAILED ($(tail -1 "$dir/err"))"
      status=1
      continue
    fi
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$dir/time")
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$dir/time")
    echo "$build/graffo-wall $command: $wall, peak RSS $rss KB"
    if [ -z "$first" ]; then
      cp "$dir/out" "$dir/first-$command"
    elif cmp -s "$dir/out" "$dir/first-$command"; then
      echo "  the same output as $first"
    else
      echo "  OUTPUT DIFFERS from $first"
      status=1
    fi
  done
  [ -n "$first" ] || first=$build
done
exit $status
