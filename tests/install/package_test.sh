#!/usr/bin/env bash
# The Debian package made from this build tree (no rebuild): its control fields, conffiles and
# maintainer scripts, a tree unpacked with dpkg-deb that runs, dpkg's unpacking into an empty root,
# and lintian --pedantic with no errors or warnings.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION. Exit 77 (skipped) without the package tools.
set -uo pipefail
build=${1:?build directory} src=${2:?source directory} version=${3:?version}
. "$src/tests/install/tree_checks.sh"
for tool in dpkg-deb dpkg-shlibdeps cpack; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed (scripts/setup-deps.sh installs it)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$work"/out/graffo_"$version"_*.deb 2>/dev/null)
[ -f "$deb" ] || { echo "FAIL: no graffo_${version}_*.deb"; exit 1; }

bad=0
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Version)" = "$version" ] || { echo "FAIL: Version $(field Version)"; bad=1; }
for f in Section Priority Maintainer Description; do
  [ -n "$(field $f)" ] || { echo "FAIL: no $f"; bad=1; }
done
# dpkg-shlibdeps found the libraries the programs and the modules link, not a list typed by hand:
# the system's shared ncurses (tty module) and libtelnet (telnet module) among them.
for lib in libc6 libstdc++6 libncursesw6 libtelnet2; do
  grep -q "$lib" <<<"$(field Depends)" || { echo "FAIL: Depends lacks $lib: $(field Depends)"; bad=1; }
done

dpkg-deb -x "$deb" "$work/root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
check_tree "$work/root/usr" "$src" "$version" || bad=1
check_service_files "$work/root" /usr /etc || bad=1

# dpkg itself unpacks it into an empty root with its own database: the libraries are the host's,
# hence --force-depends. The maintainer scripts, which that root has no shell for, are the system
# package test's: it installs into the machine's root.
mkdir -p "$work/inst/var/lib/dpkg/info" "$work/inst/var/lib/dpkg/updates"
touch "$work/inst/var/lib/dpkg/status"
if dpkg --root="$work/inst" --force-depends --force-not-root --unpack "$deb" >"$work/dpkg.log" 2>&1; then
  out=$("$work/inst/usr/bin/graffo" --version)
  [ "$out" = "graffo $version" ] || { echo "FAIL: graffo installed by dpkg: $out"; bad=1; }
else
  cat "$work/dpkg.log"
  echo "FAIL: dpkg --root --unpack"
  bad=1
fi
[ $bad -eq 0 ] || exit 1

if ! command -v lintian >/dev/null; then
  echo "SKIP: lintian is not installed here (scripts/setup-deps.sh installs it); the rest passed"
  exit 77
fi
# The conffiles and the maintainer scripts that set the package up are in the control archive.
dpkg-deb -e "$deb" "$work/control"
diff <(printf '/etc/graffo/launch.conf\n/etc/logrotate.d/graffo\n') "$work/control/conffiles" >/dev/null ||
  { echo "FAIL: conffiles: $(cat "$work/control/conffiles")"; exit 1; }
for script in postinst prerm postrm; do
  [ -x "$work/control/$script" ] || { echo "FAIL: no $script"; exit 1; }
done

lintian --pedantic --fail-on error,warning "$deb" 2>&1 |
  grep -v 'running with root privileges' | tee "$work/lintian.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || { echo "FAIL: lintian --pedantic reports errors or warnings"; exit 1; }
echo "package $(basename "$deb") unpacks and runs; lintian --pedantic: no errors or warnings"
