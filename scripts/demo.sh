#!/usr/bin/env bash
# Writes a sample BBS tree for local node 1 (with bbsfiles) and runs the door on it in this terminal.
# The tree lives in demo-node/: the BBS files in it, the door's own files in demo-node/door.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(pwd)/demo-node
mkdir -p "$root/door"
"$build/bbsfiles" write config "$root/CONFIG.1" < <(cat "$here/demo/config.txt"; \
  printf 'systemDir = %s\ndataDir = %s\nlogDir = %s\nconfInfoDir = %s\n' "$root" "$root" "$root" "$root")
# The session's time counts from now, as a BBS would hand the caller over.
"$build/bbsfiles" write dropfile "$root/QUODOOR.1" < <(cat "$here/demo/dropfile.txt"; \
  printf 'timeBaseClock = %s\n' "$(date +%H:%M:%S)")
"$build/bbsfiles" write strings "$root/STRS1.1" "$here/demo/strings.txt"
if [ ! -t 0 ] || [ ! -t 2 ]; then
  echo "make demo runs the door in this terminal; run it from an interactive terminal." >&2
  exit 1
fi
cd "$root/door"
echo "Writing on the wall of $root/door/graffo.dat; type a tag and press Enter (Enter alone aborts)."
QUORIN=$root DOOR_CONSOLE=${DOOR_CONSOLE:-tty} exec "$build/graffo" 1
