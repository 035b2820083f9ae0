#!/usr/bin/env bash
# Writes a sample BBS tree (with bbsfiles) and runs the door on it in this terminal: node 1 is local
# (the sysop at the keyboard is the caller), node 2 has a line on COM1 for a remote caller, wired with
# DOOR_COM1 (README: "Letting callers in"). The tree lives in demo-node/: the BBS files in it, the
# door's own files in demo-node/door, the wall both nodes share.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(pwd)/demo-node
mkdir -p "$root/door"
# The node's files; the arguments after the node are lines over the sample's.
write_node() {
  local node=$1 extra=$2
  "$build/bbsfiles" write config "$root/CONFIG.$node" < <(cat "$here/demo/config.txt"; printf '%b' "$extra"; \
    printf 'systemDir = %s\ndataDir = %s\nlogDir = %s\nconfInfoDir = %s\n' "$root" "$root" "$root" "$root")
  # The session's time counts from now, as a BBS would hand the caller over.
  "$build/bbsfiles" write dropfile "$root/QUODOOR.$node" < <(cat "$here/demo/dropfile.txt"; \
    printf 'nodeNumber = %s\ntimeBaseClock = %s\n' "$node" "$(date +%H:%M:%S)")
  "$build/bbsfiles" write strings "$root/STRS1.$node" "$here/demo/strings.txt"
}
write_node 1 ''
# The kit's UART driver on COM1 at 38400 bit/s.
write_node 2 'commDriver = 2\nportSpeed = 38400\n'
if [ ! -t 0 ] || [ ! -t 2 ]; then
  echo "make demo runs the door in this terminal; run it from an interactive terminal." >&2
  exit 1
fi
cd "$root/door"
echo "Writing on the wall of $root/door/graffo.dat; type a tag and press Enter (Enter alone aborts)."
QUORIN=$root DOOR_CONSOLE=${DOOR_CONSOLE:-tty} exec "$build/graffo" 1
