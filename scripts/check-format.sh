#!/usr/bin/env bash
# Checks that every tracked C++ source and header is as clang-format (with the project's
# .clang-format) writes it; names each file that is not, and exits 1. `make format` mends them.
# Files given as arguments are checked instead of all tracked ones.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi
command -v clang-format >/dev/null || { echo "clang-format is not installed" >&2; exit 1; }
# One clang-format per batch of files; each finding starts with "FILE:LINE:COLUMN: error:".
report=$(printf '%s\0' "${files[@]}" | xargs -0 -n 40 -P "$(nproc)" clang-format --dry-run --Werror 2>&1 || true)
mapfile -t bad < <(grep -oE '^[^:[:space:]]+:[0-9]+:[0-9]+: error' <<<"$report" | cut -d: -f1 | sort -u)
if [ ${#bad[@]} -ne 0 ]; then
  echo "not formatted (run: clang-format -i FILE, or make format):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
if grep -q . <<<"$report"; then
  echo "$report" >&2  # clang-format failed for another reason (a missing file, a bad .clang-format)
  exit 1
fi
echo "format: ${#files[@]} files clean"
