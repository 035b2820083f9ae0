# Checks on an installed tree, shared by the install and the package tests (sourced, not run).
# check_tree ROOT SOURCE_DIR VERSION: ROOT holds usr/ (or the prefix's folders) as installed.
# Prints a line per problem and returns nonzero when there was one.

check_tree() {
  local root=$1 src=$2 version=$3 bad=0 p page name out
  local bin=$root/bin man=$root/share/man doc=$root/share/doc/graffo
  for p in graffo graffo-console bbsfiles graffo-launch graffo-wall; do
    [ -x "$bin/$p" ] || { echo "FAIL: $bin/$p is not installed"; bad=1; }
  done
  # Every program installed answers --version and --help and has its manual page.
  for p in "$bin"/*; do
    name=$(basename "$p")
    out=$("$p" --version 2>&1) || { echo "FAIL: $name --version exits $?"; bad=1; }
    [ "$out" = "$name $version" ] || { echo "FAIL: $name --version printed '$out'"; bad=1; }
    out=$("$p" --help 2>/dev/null) || { echo "FAIL: $name --help exits $?"; bad=1; }
    grep -qi "^usage: $name" <<<"$out" || { echo "FAIL: $name --help shows no usage"; bad=1; }
    ls "$man"/man1/"$name".1.gz >/dev/null 2>&1 || { echo "FAIL: $name has no manual page"; bad=1; }
  done
  for page in "$src"/man/*.[1-8]; do
    name=$(basename "$page")
    [ -f "$man/man${name##*.}/$name.gz" ] || { echo "FAIL: $name is not installed"; bad=1; }
  done
  for page in "$man"/man*/*.gz; do
    command -v man >/dev/null || { echo "note: man is not installed, the pages are not read"; break; }
    out=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || { echo "FAIL: man -l $page failed"; bad=1; }
    [ -z "$out" ] || { echo "FAIL: man -l $page: $out"; bad=1; }
  done
  for f in copyright changelog.gz examples/GRAFFO.INI examples/config.txt examples/dropfile.txt \
           examples/strings.txt; do
    [ -f "$doc/$f" ] || { echo "FAIL: $doc/$f is not installed"; bad=1; }
  done

  # The installed programs run: bbsfiles builds a node from the examples, the door starts on it far
  # enough to find that the node asked for has no configuration.
  local node
  node=$(mktemp -d)
  "$bin/bbsfiles" write config "$node/CONFIG.1" "$doc/examples/config.txt" || bad=1
  "$bin/bbsfiles" dump config "$node/CONFIG.1" | grep -q '^boardName = "The Demo Board"' ||
    { echo "FAIL: the example configuration does not dump back"; bad=1; }
  out=$(QUORIN=$node DOOR_CONSOLE=none "$bin/graffo" 2 2>&1 </dev/null)
  local code=$?
  [ $code -eq 1 ] && grep -q 'CONFIG.2 does not exist!' <<<"$out" ||
    { echo "FAIL: the installed graffo gave exit $code: $out"; bad=1; }
  # Asked for the tty console, the installed door finds its module and gets as far as the terminal,
  # which a session of its own (setsid) lacks.
  if command -v setsid >/dev/null; then
    out=$(QUORIN=$node DOOR_CONSOLE=tty setsid -w "$bin/graffo" 2 2>&1 </dev/null)
    grep -q '^graffo: local console: cannot open /dev/tty' <<<"$out" ||
      { echo "FAIL: the installed graffo did not load its tty module: $out"; bad=1; }
  fi
  # A telnet line has the door load its telnet module before the line is opened: a descriptor that
  # is not open is what it then stops at.
  out=$(QUORIN=$node DOOR_CONSOLE=none DOOR_COM1=telnet:fd:9 "$bin/graffo" 1 2>&1 </dev/null 9<&-)
  grep -q '^graffo: line: DOOR_COM1=telnet:fd:9: descriptor 9 is not open$' <<<"$out" ||
    { echo "FAIL: the installed graffo did not load its telnet module: $out"; bad=1; }
  # The door itself needs neither module's libraries: they come with the modules when a run asks.
  if command -v ldd >/dev/null; then
    out=$(ldd "$bin/graffo" | grep -E 'lib(z|telnet|ncurses|tinfo)')
    [ -z "$out" ] || { echo "FAIL: the installed graffo links $out"; bad=1; }
  fi
  rm -rf "$node"
  return $bad
}

# check_service_files STAGE PREFIX ETC: what a sysop hands to a service manager, installed under
# STAGE (a DESTDIR, or empty for the real root) for the prefix PREFIX with its settings in ETC. The units
# and the inetd line name graffo-launch where it is installed, the socat script runs, and the
# installed graffo-launch reads its settings file without being told.
check_service_files() {
  local stage=$1 prefix=$2 etc=$3 bad=0 out code
  local units=$stage$prefix/lib/systemd/system share=$stage$prefix/share/graffo
  for f in "$units/graffo.socket" "$units/graffo@.service" "$share/inetd.conf" "$stage$etc/graffo/launch.conf" \
           "$stage$etc/logrotate.d/graffo"; do
    [ -f "$f" ] || { echo "FAIL: $f is not installed"; bad=1; }
  done
  # The log names the writer of every tag on the wall, so a quiet board's small log is not moved
  # aside for its age: a log last rotated a year ago stays where it is.
  if command -v logrotate >/dev/null && [ -f "$stage$etc/logrotate.d/graffo" ]; then
    local rot
    rot=$(mktemp -d)
    echo "a tag's line" >"$rot/graffo.log"
    printf 'logrotate state -- version 2\n"%s" %s\n' "$rot/graffo.log" "$(date -d '1 year ago' +%Y-%-m-%-d-%-H:%-M:%-S)" >"$rot/state"
    sed -e "s|/var/lib/graffo/graffo.log|$rot/graffo.log|" -e '/^\tsu /d' "$stage$etc/logrotate.d/graffo" >"$rot/conf"
    out=$(logrotate -d -s "$rot/state" "$rot/conf" 2>&1)
    grep -q 'does not need rotating' <<<"$out" ||
      { echo "FAIL: logrotate would move a small graffo.log aside for its age: $out"; bad=1; }
    rm -rf "$rot"
  fi
  grep -q "^ExecStart=$prefix/bin/graffo-launch " "$units/graffo@.service" ||
    { echo "FAIL: graffo@.service does not run $prefix/bin/graffo-launch"; bad=1; }
  grep -qP "^2323\tstream\ttcp\tnowait\tgraffo\t$prefix/bin/graffo-launch\t" "$share/inetd.conf" ||
    { echo "FAIL: the inetd line does not run $prefix/bin/graffo-launch"; bad=1; }
  [ -x "$share/graffo-socat.sh" ] || { echo "FAIL: $share/graffo-socat.sh is not executable"; bad=1; }
  # A wrong line added to the installed settings file is what graffo-launch then stops at. It looks
  # beside its own prefix, so a /usr tree unpacked elsewhere, whose settings are in /etc, is left out.
  [ "$etc" = "$prefix/etc" ] || [ -z "$stage" ] || return $bad
  cp "$stage$etc/graffo/launch.conf" "$stage$etc/graffo/launch.conf.orig"
  echo 'nodes = 9-3' >>"$stage$etc/graffo/launch.conf"
  out=$("$stage$prefix/bin/graffo-launch" --stdio 2>&1 </dev/null)
  code=$?
  [ $code -eq 2 ] && grep -q "$stage$etc/graffo/launch.conf line .*: nodes '9-3'" <<<"$out" ||
    { echo "FAIL: graffo-launch did not read $stage$etc/graffo/launch.conf (exit $code): $out"; bad=1; }
  mv "$stage$etc/graffo/launch.conf.orig" "$stage$etc/graffo/launch.conf"
  return $bad
}
