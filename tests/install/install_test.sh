#!/usr/bin/env bash
# `cmake --install` into a temporary DESTDIR: the programs, pages and examples land under the prefix
# and run from there. Usage: install_test.sh BUILD_DIR SOURCE_DIR VERSION
set -uo pipefail
build=${1:?build directory} src=${2:?source directory} version=${3:?version}
. "$src/tests/install/tree_checks.sh"
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR=$dest cmake --install "$build" --prefix /usr/local >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
check_tree "$dest/usr/local" "$src" "$version" || exit 1
echo "installed tree under DESTDIR runs"
