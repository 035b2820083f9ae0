#!/usr/bin/env bash
# The package on this machine as a sysop installs it, with dpkg in the real root: the user and group,
# the wall's folder, the units (checked by systemd-analyze), the settings file graffo-launch reads by
# default and logrotate's file; an upgrade from the previous version keeps the wall, the log and the
# sysop's settings; remove and purge keep the wall. Everything it made is taken away at the end, so
# the machine is left as it was. Runs only as root on a machine without graffo installed; runs
# are serialized (flock), since two dpkg runs at once would fight over the machine's one database.
# A marker file says a run is under way: a run that was killed before its cleanup (by ctest's
# timeout) leaves it, and the next run takes that run's leftovers away instead of taking them for
# a sysop's installation. Under CI=true only "not root" and "no dpkg" skip; any other reason this
# machine cannot run the test fails it, so CI cannot pass without installing the package.
# Usage: system_package_test.sh BUILD_DIR SOURCE_DIR VERSION. Exit 77 (skipped) when it cannot run.
set -uo pipefail
build=${1:?build directory} src=${2:?source directory} version=${3:?version}
old_version=0.9.0
skip() {
  echo "SKIP: $*"
  exit 77
}
cannot_run() {
  [ "${CI:-}" != true ] || { echo "FAIL: under CI this test must run, but $*"; exit 1; }
  skip "$@"
}
[ "$(id -u)" -eq 0 ] || skip "dpkg -i needs root (CI runs this as root)"
command -v dpkg >/dev/null || skip "dpkg is not installed: not a Debian system"
for tool in cpack dpkg-deb flock adduser; do
  command -v $tool >/dev/null || cannot_run "$tool is not installed (scripts/setup-deps.sh installs it)"
done
# The whole run, waits included, stays inside ctest's TIMEOUT of 300 s (cmake/install.cmake): this
# run's lock is waited for at most 120 s, and dpkg's own lock until 250 s after the start.
deadline=$((SECONDS + 250))
exec 9>/var/lock/graffo-system-package-test.lock
flock -w 120 9 || cannot_run "another run of this test held its lock for 2 minutes"

wall=/var/lib/graffo
marker=/var/lib/graffo-system-package-test.running
bbs_user=graffo-test-bbs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bad=0
fail() {
  echo "FAIL: $*"
  bad=1
}
# dpkg as the sysop runs it. An apt or dpkg run of someone else's holds dpkg's lock for a while:
# dpkg then refuses at once, so it is asked again until the lock is free (or the deadline).
dpkg_do() {
  until dpkg "$@" >"$work/dpkg.log" 2>&1; do
    if grep -q 'lock' "$work/dpkg.log" && [ $SECONDS -lt $deadline ]; then
      sleep 0.5
      continue
    fi
    cat "$work/dpkg.log"
    fail "dpkg $*"
    return
  done
}
# What a run made, taken away: the package with its user and group, the wall's folder, and the
# run's own user and work folder.
take_away() {  # take_away WORK_FOLDER BBS_USER
  dpkg_do --purge graffo >/dev/null 2>&1
  [ -z "$2" ] || ! getent passwd "$2" >/dev/null || userdel "$2"
  getent passwd graffo >/dev/null && userdel graffo
  getent group graffo >/dev/null && groupdel graffo
  rm -rf "$wall" "$1"
}
if [ -e $marker ]; then
  echo "note: a run was stopped before its cleanup ($(tr '\n' ' ' <$marker)); its leftovers are taken away"
  take_away "$(sed -n 's/^work //p' $marker)" "$(sed -n 's/^user //p' $marker)"
  [ $bad -eq 0 ] || { echo "FAIL: the stopped run's leftovers could not be taken away"; exit 1; }
  rm -f $marker
fi
if dpkg-query -W -f='${Status}' graffo 2>/dev/null | grep -q 'installed'; then
  cannot_run "graffo is already installed on this machine; this test leaves a sysop's installation alone"
fi
for p in $wall /etc/graffo /etc/logrotate.d/graffo; do
  [ ! -e "$p" ] || cannot_run "$p exists already; this test would change it"
done
! getent passwd graffo >/dev/null && ! getent group graffo >/dev/null ||
  cannot_run "a user or group graffo exists already; this test would change it"

units_before=$(ls -R /etc/systemd/system /var/lib/systemd/deb-systemd-helper-* 2>/dev/null)
made_user=""
# Written before anything is installed, so a kill at any later point leaves it.
echo "work $work" >$marker
cleanup() {
  take_away "$work" "$made_user"
  rm -f $marker
}
trap cleanup EXIT

# This version's package and one of the previous version number from the same build.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/new" >"$work/cpack.log" 2>&1 &&
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/old" -D CPACK_PACKAGE_VERSION=$old_version \
    >>"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
}
new=$(ls "$work"/new/graffo_"$version"_*.deb) old=$(ls "$work"/old/graffo_"$old_version"_*.deb)

# A fresh installation sets itself up.
dpkg_do -i "$new"
IFS=: read -r _ _ uid gid _ home shell <<<"$(getent passwd graffo)"
[ -n "${uid:-}" ] || fail "no user graffo"
[ "$(getent group graffo | cut -d: -f3)" = "${gid:-}" ] || fail "the user graffo is not in the group graffo"
[ "${uid:-1000}" -lt 1000 ] || fail "graffo is not a system user: uid $uid"
[ "${home:-}" = $wall ] || fail "graffo's home is '${home:-}'"
[ "${shell:-}" = /usr/sbin/nologin ] || fail "graffo's shell is '${shell:-}'"
[ "$(stat -c '%U:%G %a' $wall 2>&1)" = "graffo:graffo 2775" ] || fail "$wall is $(stat -c '%U:%G %a' $wall 2>&1)"
units=/usr/lib/systemd/system
for u in graffo.socket graffo@.service; do
  [ -f $units/$u ] || fail "$units/$u is not installed"
done
grep -q '^ExecStart=/usr/bin/graffo-launch ' $units/graffo@.service || fail "the service does not run /usr/bin/graffo-launch"
[ -L /etc/systemd/system/sockets.target.wants/graffo.socket ] || fail "graffo.socket is not enabled"
if command -v systemd-analyze >/dev/null; then
  out=$(systemd-analyze verify $units/graffo.socket $units/graffo@.service 2>&1) || fail "systemd-analyze verify: $out"
  # Scored offline, since systemd need not be running: an exposure of 2.0 at most ("OK").
  out=$(systemd-analyze security --offline=true --threshold=20 $units/graffo@.service 2>&1) ||
    fail "systemd-analyze security: $(tail -1 <<<"$out")"
else
  echo "note: systemd-analyze is not installed; the units are not verified"
fi
for f in /etc/graffo/launch.conf /etc/logrotate.d/graffo; do
  dpkg-query --showformat='${Conffiles}\n' --show graffo | grep -q " $f " || fail "$f is not a conffile"
done
if command -v logrotate >/dev/null; then
  out=$(logrotate -d /etc/logrotate.d/graffo 2>&1) || fail "logrotate -d: $out"
  grep -qi 'error' <<<"$out" && fail "logrotate -d: $out"
fi
# graffo-launch reads the installed settings without being told: a wrong line there is reported.
cp /etc/graffo/launch.conf "$work/launch.conf"
echo 'time-limit = 0' >>/etc/graffo/launch.conf
out=$(/usr/bin/graffo-launch --stdio 2>&1 </dev/null)
code=$?
[ $code -eq 2 ] && grep -q "/etc/graffo/launch.conf line .*: time-limit '0'" <<<"$out" ||
  fail "graffo-launch did not read /etc/graffo/launch.conf (exit $code): $out"
cp "$work/launch.conf" /etc/graffo/launch.conf
# The door's user writes in the wall's folder, and so does a BBS's own user once it is added to the
# group as the README says (adduser bbs graffo); graffo-launch --check names the folder before.
runuser -u graffo -- sh -c "echo x >$wall/probe" || fail "the user graffo cannot write in $wall"
rm -f $wall/probe
if ! getent passwd $bbs_user >/dev/null; then
  echo "user $bbs_user" >>$marker
  useradd --system --no-create-home --shell /usr/sbin/nologin $bbs_user
  made_user=$bbs_user
  mkdir -m 755 "$work/node" && chmod 755 "$work"
  printf '%s\r\n' 0 -1 0 "Some BBS" 1 "Bee Real" Bee 10 10 1 1 >"$work/node/DOOR32.SYS"
  chmod 644 "$work/node/DOOR32.SYS"
  check_as_bbs() { (cd / && runuser -u $bbs_user -- /usr/bin/graffo-launch --check --wall-dir $wall "$work/node" 2>&1); }
  out=$(check_as_bbs) && fail "--check found no problem for a user outside the group: $out"
  grep -q "^problem: the wall folder $wall (graffo:graffo 2775) cannot be written by the user $bbs_user" <<<"$out" ||
    fail "--check does not name the wall folder: $out"
  adduser --quiet $bbs_user graffo
  out=$(check_as_bbs) || fail "--check after adduser $bbs_user graffo: $out"
  userdel $bbs_user
  made_user=""
else
  echo "note: a user $bbs_user exists; the group's write permission is not tried"
fi
# Purged right away, nothing is left: the folder holds no wall.
dpkg_do --purge graffo
for p in $wall /etc/graffo /etc/logrotate.d/graffo $units/graffo.socket /usr/bin/graffo; do
  [ ! -e $p ] || fail "$p is still there after purge"
done

# The previous version with a wall, a log and a sysop's setting, upgraded to this one.
dpkg_do -i "$old"
wall_text=$(printf '  @X04%-58s @X0E%-16s\r\n' "kept over the upgrade" "Sysop"; printf '\r\n%.0s' {2..15}; printf '1\r\n')
printf '%s' "$wall_text" >$wall/graffo.dat
printf '2026-12-24 10:00:00\t1\tSysop\tSysop\tkept over the upgrade\n' >$wall/graffo.log
chown graffo:graffo $wall/graffo.dat $wall/graffo.log
sed -i 's/^board-name = .*/board-name = The Kept Board/' /etc/graffo/launch.conf
sums=$(cd $wall && md5sum graffo.dat graffo.log)
dpkg_do -i "$new"
[ "$(dpkg-query -W -f='${Version}' graffo)" = "$version" ] || fail "the upgrade did not install $version"
[ "$(cd $wall && md5sum graffo.dat graffo.log)" = "$sums" ] || fail "the upgrade changed the wall or the log"
grep -q '^board-name = The Kept Board$' /etc/graffo/launch.conf || fail "the upgrade lost the sysop's setting"
[ "$(getent passwd graffo | cut -d: -f3)" = "$uid" ] || fail "the upgrade changed graffo's uid"
[ "$(stat -c '%U:%G %a' $wall)" = "graffo:graffo 2775" ] || fail "after the upgrade $wall is $(stat -c '%U:%G %a' $wall)"
out=$(/usr/bin/graffo-wall $wall list 2>&1) || fail "graffo-wall list after the upgrade: $out"
grep -q 'kept over the upgrade' <<<"$out" || fail "graffo-wall does not show the kept tag: $out"
# The same version again: the maintainer scripts run twice without harm.
dpkg_do -i "$new"
[ "$(cd $wall && md5sum graffo.dat graffo.log)" = "$sums" ] || fail "reinstalling changed the wall or the log"

# Remove keeps the settings and the wall; purge drops the settings and keeps the wall.
dpkg_do -r graffo
[ ! -e /usr/bin/graffo ] || fail "remove left /usr/bin/graffo"
grep -q '^board-name = The Kept Board$' /etc/graffo/launch.conf 2>/dev/null || fail "remove dropped the settings"
dpkg_do --purge graffo
[ ! -e /etc/graffo/launch.conf ] || fail "purge left /etc/graffo/launch.conf"
[ "$(cd $wall 2>/dev/null && md5sum graffo.dat graffo.log)" = "$sums" ] || fail "purge took the wall or the log"
grep -q "$wall is kept" "$work/dpkg.log" || fail "purge did not say that the wall is kept: $(cat "$work/dpkg.log")"

cleanup
trap - EXIT
[ "$(ls -R /etc/systemd/system /var/lib/systemd/deb-systemd-helper-* 2>/dev/null)" = "$units_before" ] ||
  fail "the package left unit state behind"
[ $bad -eq 0 ] || exit 1
echo "package installs, upgrades from $old_version keeping wall, log and settings, removes and purges"
