#!/usr/bin/env bash
# Runs every benchmark of a build: the Google Benchmark programs, the whole-run and many-sessions
# measurements and the system-call counts. With a second build directory (a baseline, e.g. main
# built elsewhere), the whole-process measurements run it beside this build in the same run.
# Usage: bench/run_all.sh BUILD_DIR [BASELINE_BUILD_DIR]
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
base=${2:-}
[ -n "$base" ] && base=$(cd "$base" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
status=0
for b in "$build"/bench_*; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  echo "== $name"
  case "$name" in
    bench_door_run) "$b" 50 || status=1 ;;
    bench_idle_many)
      "$b" "${IDLE_SESSIONS:-200}" "${IDLE_SECONDS:-30}" "$build/graffo" ${base:+"$base/graffo"} || status=1
      # The same as hosted sessions: graffo-launch --stdio in front of each door (at most 225 nodes).
      "$b" 225 "${IDLE_SECONDS:-30}" "$build/graffo-launch" ${base:+"$base/graffo-launch"} || status=1
      # And on serial device lines: a pseudo-terminal pair per door.
      IDLE_LINE=serial "$b" 20 "${IDLE_SECONDS:-30}" "$build/graffo" ${base:+"$base/graffo"} || status=1 ;;
    bench_connect_prompt) "$b" 50 "$build/graffo" ${base:+"$base/graffo"} || status=1 ;;
    bench_wall_savers)
      "$b" "${SAVE_DOORS:-10}" "${SAVE_ROUNDS:-5}" "$build/graffo" ${base:+"$base/graffo"} || status=1 ;;
    bench_killed_saves) "$b" "${KILLS:-300}" || status=1 ;;
    bench_idle) GRAFFO_BASELINE=${base:+$base/graffo} "$b" || status=1 ;;
    *) "$b" || status=1 ;;
  esac
done
echo "== syscalls"
"$here/syscalls.sh" "$build" ${base:+"$base"} || status=1
echo "== wall_log"
"$here/wall_log.sh" "$build" ${base:+"$base"} || status=1
exit $status
