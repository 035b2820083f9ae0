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
check_service_files "$dest" /usr/local /usr/local/etc || exit 1
# systemd-analyze verify checks that each command is there to run, at the path the unit names: in a
# mount namespace of its own (root only), the installed tree is bound over /usr/local for it.
if [ "$(id -u)" -ne 0 ] || ! command -v systemd-analyze >/dev/null || ! command -v unshare >/dev/null; then
  echo "note: the units are not verified (systemd-analyze verify wants root, unshare and systemd)"
else
  units=/usr/local/lib/systemd/system
  out=$(unshare --mount sh -c 'mount --bind "$1/usr/local" /usr/local &&
    systemd-analyze verify "$2/graffo.socket" "$2/graffo@.service"' sh "$dest" "$units" 2>&1) ||
    { echo "FAIL: systemd-analyze verify on the installed units: $out"; exit 1; }
fi
# The hardening, scored without a running systemd: an exposure of 2.0 at most ("OK").
if command -v systemd-analyze >/dev/null; then
  out=$(systemd-analyze security --offline=true --threshold=20 "$dest/usr/local/lib/systemd/system/graffo@.service" 2>&1) ||
    { echo "FAIL: systemd-analyze security: $(tail -1 <<<"$out")"; exit 1; }
fi
echo "installed tree under DESTDIR runs"
