#!/usr/bin/env bash
# The manual pages render without a warning, and the README does not drift from them. graffo(1) is
# the reference: the README's settings and exit status tables must name exactly the settings and
# codes its ENVIRONMENT and EXIT STATUS sections list, and every setting the code reads must be there.
# Usage: manuals_test.sh SOURCE_DIR. Exit 77 (skipped) when groff is not there to render the pages.
set -euo pipefail
src=${1:?source directory}
fail=0
problem() { echo "FAIL: $*" >&2; fail=1; }

have_groff=$(command -v groff || true)
for page in "$src"/man/*.[1-8]; do
  [ -n "$have_groff" ] || break
  # -ww: every groff warning; a page with a table says so on its first line and gets tbl.
  out=$(groff -man -t -Tutf8 -ww -z "$page" 2>&1) || problem "$page: groff failed"
  [ -z "$out" ] || problem "$page: $out"
  if command -v man >/dev/null; then
    out=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || problem "$page: man -l failed"
    [ -z "$out" ] || problem "$page: $out"
  fi
done

# Names on the lines that follow .TP in one section of a page (the entries, not their text).
section_entries() {
  awk -v sec="$2" '
    /^\.SH/ { inside = ($0 ~ sec); next }
    inside && prev == ".TP" { print }
    { prev = $0 }' "$1"
}
# The first column of the README table that follows a heading.
readme_column() {
  awk -v head="$2" '
    /^## / { inside = ($0 == head); next }
    inside && /^\| *[^-]/ { split($0, cells, "|"); print cells[2] }' "$1"
}
names='QUORIN|DOOR_[A-Z0-9_]+'
sorted_unique() { sort -u | grep -v '^$' || true; }

man_settings=$(section_entries "$src/man/graffo.1" ENVIRONMENT | grep -oE "$names" | sorted_unique)
readme_settings=$(readme_column "$src/README.md" "## Settings" | grep -oE "$names" | sorted_unique)
[ -n "$man_settings" ] || problem "graffo(1) lists no settings"
diff <(echo "$man_settings") <(echo "$readme_settings") >/dev/null ||
  problem "settings differ between graffo(1) (<) and README.md (>):
$(diff <(echo "$man_settings") <(echo "$readme_settings") | grep '^[<>]')"

# Settings the code reads, by their literal names ("DOOR_COM" + n counts as DOOR_COM1..8).
for name in $(grep -rhoE "\"($names)" "$src"/app "$src"/host "$src"/kit "$src"/platform "$src"/door \
                --include=*.cpp --include=*.h | tr -d '"' | sort -u); do
  grep -q "^$name" <<<"$man_settings" || problem "the code reads $name, which graffo(1) does not describe"
done

man_codes=$(section_entries "$src/man/graffo.1" "EXIT STATUS" | grep -oE '^\.B [0-9]+$' | grep -oE '[0-9]+' |
  sort -n -u)
readme_codes=$(readme_column "$src/README.md" "## Exit status" | grep -oE '[0-9]+' | sort -n -u)
[ -n "$man_codes" ] || problem "graffo(1) lists no exit codes"
diff <(echo "$man_codes") <(echo "$readme_codes") >/dev/null ||
  problem "exit codes differ between graffo(1) (<) and README.md (>):
$(diff <(echo "$man_codes") <(echo "$readme_codes") | grep '^[<>]')"

[ $fail -eq 0 ] || exit 1
if [ -z "$have_groff" ]; then
  echo "SKIP: groff is not installed (scripts/setup-deps.sh installs it); README and graffo(1) agree"
  exit 77
fi
echo "manual pages clean; README and graffo(1) agree on settings and exit codes"
