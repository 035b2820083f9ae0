#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over the product code (app door kit platform host
# tools launch; the tests are left out), in parallel, from a build's compile_commands.json.
# Usage: scripts/tidy.sh [BUILD] [FILE-REGEX]; BUILD defaults to build, a configured build folder.
# Exits 1 and lists the findings when there are any.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
filter=${2:-}
db="$build/compile_commands.json"
[ -f "$db" ] || { echo "no $db: configure the build first (make configure BUILD=$build)" >&2; exit 1; }
command -v run-clang-tidy >/dev/null || { echo "run-clang-tidy is not installed (clang-tidy)" >&2; exit 1; }
product="$root/(app|door|kit|platform|host|tools|launch)/"
files="^$product${filter:+.*$filter}"
out=$(mktemp)
trap 'rm -f "$out" "$out.raw"' EXIT
# The compile database also holds the tests; the product's own sources are the ones in these folders.
# The runner colours its output and prints each command: kept out of the report.
status=0
run-clang-tidy -quiet -p "$build" -j "${JOBS:-$(nproc)}" "$files" >"$out.raw" 2>&1 || status=$?
sed 's/\x1b\[[0-9;]*m//g' "$out.raw" | grep -vE '^clang-tidy(-[0-9]+)? .* -p=|^[0-9]+ warnings? generated\.$' >"$out" || true
if grep -qE '(warning|error): ' "$out" || [ $status -ne 0 ]; then
  cat "$out" >&2
  echo "clang-tidy: findings above (fix them, or run clang-tidy -p $build FILE for one file)" >&2
  exit 1
fi
count=$(grep -cE "\"file\": \"$product" "$db" || true)
echo "clang-tidy: $count product sources clean"
