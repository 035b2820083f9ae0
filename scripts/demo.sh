#!/usr/bin/env bash
# Writes a sample BBS tree for local node 1 and runs the door on it in this terminal.
set -euo pipefail
build=${1:-build}
root=$(pwd)/demo-node
mkdir -p "$root"
echo "The demo node is not wired up yet." >&2
