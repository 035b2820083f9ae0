#!/usr/bin/env bash
# A short run of every fuzz target of a fuzz build (-DGRAFFO_FUZZ=ON with clang), all at once,
# each from its seeds in tests/fuzz/corpus/<target>/ for SECONDS (default 15). The seeds are only
# read: what the fuzzer finds goes to a scratch folder. A target that crashes, aborts on its own
# check or leaks fails the run, with its output and the input that did it.
# Usage: scripts/fuzz-smoke.sh [BUILD] [SECONDS]; BUILD defaults to build-fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-15}
mapfile -t targets < <(find "$build" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort)
[ ${#targets[@]} -ne 0 ] || { echo "no fuzz targets in $build (configure it with clang and -DGRAFFO_FUZZ=ON)" >&2; exit 1; }
scratch=$(mktemp -d /tmp/graffo-fuzz-smoke-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
for t in "${targets[@]}"; do
  name=$(basename "$t")
  name=${name#fuzz_}
  mkdir -p "$scratch/$name/found"
  seeds=tests/fuzz/corpus/$name
  [ -d "$seeds" ] || seeds=
  "$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$scratch/$name/" "$scratch/$name/found" $seeds >"$scratch/$name/log" 2>&1 &
  echo $! >"$scratch/$name/pid"
done
failed=0
for t in "${targets[@]}"; do
  name=$(basename "$t")
  name=${name#fuzz_}
  if wait "$(cat "$scratch/$name/pid")"; then
    runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$scratch/$name/log" | grep -oE '[0-9]+$' || echo '?')
    echo "fuzz $name: clean, $runs runs in ${seconds}s"
  else
    failed=1
    echo "fuzz $name: FAILED" >&2
    tail -n 40 "$scratch/$name/log" >&2
    for a in "$scratch/$name"/crash-* "$scratch/$name"/leak-* "$scratch/$name"/timeout-* "$scratch/$name"/oom-*; do
      [ -f "$a" ] || continue
      echo "  the input, as hex ($(basename "$a")):" >&2
      od -An -tx1 -v "$a" | head -n 8 >&2
    done
  fi
done
exit $failed
