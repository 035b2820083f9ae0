#!/usr/bin/env bash
# contrib/graffo-socat.sh starts each caller's graffo-launch on the wall folder it is given, also a
# folder with a blank in its name. socat's EXEC splits its command at blanks, so the script is run
# with stand-ins: a socat that runs the EXEC command as socat would, and a graffo-launch that says
# where its door would run (after --wall-dir) and refuses a word it does not take.
# Usage: contrib_socat_test.sh SOURCE_DIR
set -euo pipefail
src=${1:?source directory}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/my wall"

cat >"$work/bin/socat" <<'SH'
#!/bin/sh
for a in "$@"; do
  case $a in EXEC:*) exec sh -c "exec ${a#EXEC:}" ;; esac
done
echo "socat stand-in: no EXEC address" >&2
exit 1
SH
cat >"$work/bin/graffo-launch" <<'SH'
#!/bin/sh
while [ $# -gt 0 ]; do
  case $1 in
    --telnet) ;;
    --wall-dir) cd "$2" || exit 1; shift ;;
    *) echo "graffo-launch stand-in: stray word '$1'" >&2; exit 2 ;;
  esac
  shift
done
pwd
SH
chmod +x "$work/bin/socat" "$work/bin/graffo-launch"

got=$(PATH="$work/bin:$PATH" sh "$src/contrib/graffo-socat.sh" "$work/my wall")
if [ "$got" != "$work/my wall" ]; then
  echo "FAIL: the door would run in '$got', not in '$work/my wall'" >&2
  exit 1
fi
