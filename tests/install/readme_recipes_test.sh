#!/usr/bin/env bash
# Every command line of the README (its lines indented by four blanks, and the commands in backticks
# in its tables' cells) and of contrib/ (its comments' commands, and the door entries of
# enigma-doors.hjson) run against the installed tree, as a sysop would enter them. The tree is
# installed into a DESTDIR under /usr/local; a line's folders are mapped into a temporary folder
# (/var/lib/graffo, /bbs, the installed share folders), and port 2323 becomes port 0 with the port
# the listener got read back, since tests never take a fixed port. Callers type a tag and stay on
# the line until it is on the wall. A line that needs what a test must not touch (the machine's
# users, a service manager, a serial port) is run as far as it can be: with --check, or with the
# files it names checked. A README command line or door entry this test does not know fails it, so
# the README cannot drift from what was tried.
# Usage: readme_recipes_test.sh BUILD_DIR SOURCE_DIR. Exit 77 (skipped) without socat or ss.
set -uo pipefail
build=$(cd "${1:?build directory}" && pwd) src=$(cd "${2:?source directory}" && pwd)
for tool in socat ss; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed (scripts/setup-deps.sh installs it)"; exit 77; }
done
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
dest=$work/dest
DESTDIR=$dest cmake --install "$build" --prefix /usr/local >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
prefix=$dest/usr/local
wall=$work/wall bbs=$work/bbs demo=$work/demo
mkdir -p "$wall" "$bbs/node1" "$bbs/node3" "$demo" "$work/bin" "$work/trees" "$work/files"
export PATH="$prefix/bin:$work/bin:$PATH" TMPDIR=$work/trees DOOR_CONSOLE=none
bad=0
fail() {
  echo "FAIL: $*"
  bad=1
}

# The drop files a BBS would write for node 1 (DOOR32.SYS with no open handle, DOOR.SYS on COM1)
# and node 3 (DORINFO1.DEF).
door_sys=()
for n in $(seq 52); do door_sys+=(0); done
door_sys[0]=COM1: door_sys[1]=38400 door_sys[3]=1 door_sys[9]="Reader Real" door_sys[14]=10
door_sys[17]=600 door_sys[18]=10 door_sys[19]=GR door_sys[20]=24 door_sys[34]="The Sysop" door_sys[35]=Reader
printf '%s\r\n' "${door_sys[@]}" >"$bbs/node1/DOOR.SYS"
printf '%s\r\n' 2 -1 38400 "Some BBS" 1 "Reader Real" Reader 10 10 1 1 >"$bbs/node1/DOOR32.SYS"
printf '%s\r\n' "Some BBS" The Sysop COM1 "38400 BAUD,N,8,1" 0 READER REAL Here 1 10 10 >"$bbs/node3/DORINFO1.DEF"

# What telnet does for a recipe's caller: connect, type the keys, stay until the tag is stored.
cat >"$work/bin/telnet" <<'SH'
#!/bin/sh
exec socat - "TCP:$1:$2,shut-none"
SH
chmod +x "$work/bin/telnet"

# A caller on the line: types a tag (Return keeps the handle, colours 4 and 7) and keeps the line
# open until the tag is in the wall file $2 (at most 20 s), then hangs up.
tags=0
caller() {
  printf '%s\r\r47' "$1"
  for _ in $(seq 200); do
    grep -q "$1" "$2" 2>/dev/null && return
    sleep 0.1
  done
}
next_tag() {
  tags=$((tags + 1))
  tag="recipe tag $tags"
}
stored() {  # stored TAG FILE WHAT
  grep -q "$1" "$2" 2>/dev/null || fail "$3: the tag '$1' is not in $2"
}
# The port a process listens on (it was given port 0).
port_of() {
  local p
  for _ in $(seq 200); do
    p=$(ss -Htlnp 2>/dev/null | grep "pid=$1," | head -1 | awk '{print $4}' | sed 's/.*://')
    [ -n "$p" ] && { echo "$p"; return; }
    sleep 0.1
  done
}
# A port the kernel hands out now, for a program that cannot be given port 0 (as the e2e tests'
# FreeLoopbackPort does it).
free_port() {
  socat TCP-LISTEN:0,bind=127.0.0.1 /dev/null &
  local pid=$!
  port_of $pid
  kill $pid 2>/dev/null
  wait $pid 2>/dev/null
}
# The line as run here: the sysop's folders mapped into the work folder, port 2323 as port 0.
mapped() {
  sed -e "s|/var/lib/graffo|$wall|g" -e "s|/bbs/|$bbs/|g" -e "s|/usr/share/doc/graffo|$prefix/share/doc/graffo|g" \
    -e "s|/usr/share/graffo|$prefix/share/graffo|g" -e "s|/srv/|$work/srv/|g" \
    -e "s|2323|0|g" <<<"$1"
}

door_pid=""
run_line() {  # run_line LINE WHERE
  local line=$1 where=$2 cmd out code
  cmd=$(mapped "$line")
  case $line in
    "make demo")
      # What make demo runs once graffo and bbsfiles are built; it ends where it would take the
      # terminal, which a test does not have.
      (cd "$demo" && "$src/scripts/demo.sh" "$build" </dev/null >/dev/null 2>&1)
      for f in CONFIG.1 QUODOOR.1 CONFIG.2 QUODOOR.2 STRS1.2; do
        [ -f "$demo/demo-node/$f" ] || fail "$where: make demo wrote no $f"
      done ;;
    "make test") ;;  # this test is part of it
    "cd demo-node/door && DOOR_COM1=telnet-listen:"*" graffo "*)
      (cd "$demo" && exec bash -c "$cmd") 2>"$work/door.err" &
      door_pid=$!
      pids+=("$door_pid")
      for _ in $(seq 200); do grep -q 'waiting for a caller on' "$work/door.err" && break; sleep 0.1; done
      door_port=$(grep -o 'waiting for a caller on 127.0.0.1:[0-9]*' "$work/door.err" | sed 's/.*://')
      [ -n "$door_port" ] || fail "$where: the door does not wait for a caller: $(cat "$work/door.err")" ;;
    "telnet 127.0.0.1 2323")
      next_tag
      caller "$tag" "$demo/demo-node/door/graffo.dat" | bash -c "${cmd% 0} ${door_port:-0}" >/dev/null 2>&1
      wait "$door_pid" || fail "$where: the door ended with $?: $(cat "$work/door.err")"
      stored "$tag" "$demo/demo-node/door/graffo.dat" "$where" ;;
    "cd /var/lib/graffo && graffo-launch --line "*stdio*" "* | "cd /var/lib/graffo && graffo-launch /bbs/node1" | \
      "cd /var/lib/graffo && graffo-launch /bbs/node1/DOOR32.SYS")
      # The caller on standard input and output, as such BBS software hands one over.
      next_tag
      caller "$tag" "$wall/graffo.dat" | bash -c "$cmd" >/dev/null 2>"$work/err"
      code=${PIPESTATUS[1]}
      [ "$code" -eq 0 ] || fail "$where: exit $code: $(cat "$work/err")"
      stored "$tag" "$wall/graffo.dat" "$where" ;;
    "cd /var/lib/graffo && graffo-launch --check "*)
      out=$(bash -c "$cmd" 2>&1) || fail "$where: exit $?: $out"
      grep -q '^no problems found$' <<<"$out" || fail "$where: $out" ;;
    "cd /var/lib/graffo && graffo-launch "*"--line /dev/"*)
      # A serial port is not there to take: what the run would use is checked instead.
      out=$(bash -c "${cmd/graffo-launch /graffo-launch --check }" 2>&1) || fail "$where: exit $?: $out"
      grep -q "^line: COM1 = '/dev/tty" <<<"$out" || fail "$where: no serial line: $out" ;;
    "cd /var/lib/graffo && graffo-launch "*)
      # A drop file naming COM1 with the caller on the launcher's standard input and output, as BBS
      # software that runs doors on a pipe or pty hands it over: the run takes that caller.
      next_tag
      caller "$tag" "$wall/graffo.dat" | bash -c "$cmd" 2>"$work/err" | cat >/dev/null
      code=${PIPESTATUS[1]}
      [ "$code" -eq 0 ] || fail "$where: exit $code: $(cat "$work/err")"
      stored "$tag" "$wall/graffo.dat" "$where" ;;
    "socat TCP-LISTEN:"*)
      (cd "$work" && exec bash -c "exec $cmd") 2>"$work/socat.err" &
      pids+=($!)
      local port
      port=$(port_of $!)
      [ -n "$port" ] || { fail "$where: socat does not listen: $(cat "$work/socat.err")"; return; }
      next_tag
      caller "$tag" "$wall/graffo.dat" | telnet 127.0.0.1 "$port" >/dev/null 2>&1
      stored "$tag" "$wall/graffo.dat" "$where" ;;
    "/usr/share/graffo/graffo-socat.sh /var/lib/graffo")
      # The script takes port 2323 itself; socat is played by a stand-in that runs its EXEC command
      # with the caller on standard input and output, as socat does for each connection.
      mkdir -p "$work/socat-bin"
      cat >"$work/socat-bin/socat" <<'SH'
#!/bin/sh
for a in "$@"; do
  case $a in EXEC:*) exec sh -c "exec ${a#EXEC:}" ;; esac
done
exit 1
SH
      chmod +x "$work/socat-bin/socat"
      next_tag
      caller "$tag" "$wall/graffo.dat" | PATH="$work/socat-bin:$PATH" bash -c "$cmd" >/dev/null 2>"$work/err" ||
        fail "$where: $(cat "$work/err")"
      stored "$tag" "$wall/graffo.dat" "$where" ;;
    "bbsfiles write config "*)
      (cd "$work/files" && bash -c "$cmd") || fail "$where: exit $?"
      [ -s "$work/files/CONFIG.1" ] || fail "$where: wrote no CONFIG.1" ;;
    "graffo-wall /var/lib/graffo list")
      out=$(bash -c "$cmd" 2>&1) || fail "$where: exit $?: $out"
      grep -q 'recipe tag' <<<"$out" || fail "$where: the stored tags are not listed: $out" ;;
    "adduser bbs graffo" | "adduser --system --group "* | "install -d -o graffo "*)
      # Users, groups and their folders are the machine's: the package test makes them.
      ;;
    "adduser --system --ingroup graffo "*" guest"* | "passwd -d guest" | "systemctl reload ssh")
      # The machine's users and its ssh server: the ssh test runs a private sshd with the same file.
      ;;
    "cp /usr/share/doc/graffo/contrib/sshd-graffo.conf "*)
      [ -s "$prefix/share/doc/graffo/contrib/sshd-graffo.conf" ] || fail "$where: no sshd-graffo.conf installed" ;;
    "mkdir -p /srv/graffo-web && cp "* | "ln -s /usr/share/javascript/xterm /srv/graffo-web/xterm")
      # The web page's folder is made as written, under the work folder (README and the unit's
      # comment both give the link: the second finds the first's).
      rm -f "$work/srv/graffo-web/xterm"
      bash -c "$cmd" || fail "$where: exit $?"
      [ -s "$work/srv/graffo-web/index.html" ] || fail "$where: no page in $work/srv/graffo-web" ;;
    "cp /usr/share/doc/graffo/contrib/graffo-websockify.service "* | "cp graffo-websockify.service "*)
      # No service manager runs here: the unit is there; the browser test runs its command.
      [ -s "$prefix/share/doc/graffo/contrib/graffo-websockify.service" ] ||
        fail "$where: no graffo-websockify.service installed" ;;
    "systemctl enable --now graffo-websockify") ;;
    "systemctl daemon-reload && systemctl enable --now graffo.socket")
      # No service manager runs here: the units it enables are there and verified by the install
      # test; the service's command is run below as socket activation would run it.
      [ -f "$prefix/lib/systemd/system/graffo.socket" ] || fail "$where: no graffo.socket installed" ;;
    *)
      fail "$where: a command line this test does not run: $line" ;;
  esac
}

n=0
while IFS= read -r text; do
  n=$((n + 1))
  if [[ $text == "    "* ]]; then
    run_line "${text#    }" "README.md line $n"
  elif [[ $text == "|"* ]]; then
    # A table row: the door entries its cells give as commands in backticks.
    while IFS= read -r cell; do
      cell=${cell#\`}
      run_line "${cell%\`}" "README.md line $n (table)"
    done < <(grep -o '`cd [^`]*`' <<<"$text")
  fi
done <"$src/README.md"

# contrib/: the command lines its files' comments give, then each way of starting graffo-launch.
for f in "$src"/contrib/*; do
  n=0
  while IFS= read -r text; do
    n=$((n + 1))
    [[ $text =~ ^#\ \ \ (.*)$ ]] || continue
    run_line "${BASH_REMATCH[1]}" "contrib/$(basename "$f") line $n"
  done <"$f"
done
# enigma-doors.hjson's door entries as the BBS runs them: cmd with its args in cwd, {dropFilePath}
# the drop file of the entry's dropFileType, and with io: socket {srvPort} the port the BBS listens
# on for the door to call, the BBS there typing the caller's tag.
run_enigma_entry() {  # run_enigma_entry WHERE NAME CMD ARGS CWD IO DROPTYPE
  local where="$1 ($2)" cmd=$3 args=$4 cwd io=$6 drop listener port code
  local -a words
  case $7 in
    DOOR32) drop=$bbs/node1/DOOR32.SYS ;;
    *) fail "$where: a drop file type this test does not write: $7"; return ;;
  esac
  [ "$cmd" = /usr/bin/graffo-launch ] || { fail "$where: a program this test does not run: $cmd"; return; }
  [ -n "$5" ] || { fail "$where: no cwd, so the door would keep a wall of its own"; return; }
  grep -qF "\`args: [ $args ]\`" "$src/README.md" || fail "$where: README.md's table does not give args: [ $args ]"
  cmd=$prefix/bin/graffo-launch
  cwd=$(mapped "$5")
  IFS=$'\t' read -r -a words <<<"$(sed -e 's/^ *"//' -e 's/" *$//' -e 's/", *"/\t/g' <<<"$args")"
  words=("${words[@]//\{dropFilePath\}/$drop}")
  next_tag
  case "$io $args" in
    'stdio "{dropFilePath}"')
      caller "$tag" "$wall/graffo.dat" | (cd "$cwd" && exec "$cmd" "${words[@]}") >/dev/null 2>"$work/err"
      code=${PIPESTATUS[1]} ;;
    'socket "--line", "connect:127.0.0.1:{srvPort}", "{dropFilePath}"')
      caller "$tag" "$wall/graffo.dat" | socat TCP-LISTEN:0,bind=127.0.0.1 - >/dev/null 2>"$work/socat.err" &
      listener=$!
      pids+=("$listener")
      port=$(port_of $listener)
      [ -n "$port" ] || { fail "$where: the BBS's listener does not listen: $(cat "$work/socat.err")"; return; }
      words=("${words[@]//\{srvPort\}/$port}")
      (cd "$cwd" && exec "$cmd" "${words[@]}") </dev/null >/dev/null 2>"$work/err"
      code=$?
      # A door that never called leaves the listener waiting for it.
      [ "$code" -eq 0 ] || kill "$listener" 2>/dev/null
      wait "$listener" ;;
    *)
      fail "$where: a door entry this test does not run: io $io, args [ $args ]"
      return ;;
  esac
  [ "$code" -eq 0 ] || fail "$where: exit $code: $(cat "$work/err")"
  stored "$tag" "$wall/graffo.dat" "$where"
}
entries=0
name="" n=0
while IFS= read -r text; do
  n=$((n + 1))
  case $text in
    //*) ;;
    [A-Za-z]*": {") name=${text%%:*} start=$n cmd="" args="" cwd="" io="" droptype="" ;;
    "}")
      [ -n "$name" ] || continue
      entries=$((entries + 1))
      run_enigma_entry "contrib/enigma-doors.hjson line $start" "$name" "$cmd" "$args" "$cwd" "$io" "$droptype"
      name="" ;;
    *)
      [[ $text =~ ^\ *(cmd|args|cwd|io|dropFileType):\ *(.*)$ ]] || continue
      value=${BASH_REMATCH[2]}
      case ${BASH_REMATCH[1]} in
        cmd) cmd=$value ;;
        args) value=${value#\[ } args=${value% \]} ;;
        cwd) cwd=$value ;;
        io) io=$value ;;
        dropFileType) droptype=$value ;;
      esac ;;
  esac
done <"$src/contrib/enigma-doors.hjson"
[ $entries -gt 0 ] || fail "contrib/enigma-doors.hjson: no door entry read"

# The inetd line as inetd runs it: the program, then its argument words, the caller on stdio.
inetd=$(grep -v '^#' "$prefix/share/graffo/inetd.conf")
IFS=$'\t' read -r _ _ _ _ _ program words <<<"$inetd"
next_tag
caller "$tag" "$wall/graffo.dat" | bash -c "exec -a ${words%% *} $dest$program $(mapped "${words#* }")" \
  >/dev/null 2>"$work/err" || fail "inetd.conf: $(cat "$work/err")"
stored "$tag" "$wall/graffo.dat" "inetd.conf"
# The service as socket activation starts it for each connection, in its WorkingDirectory. The
# sysop's launch.conf decides its nodes: a node range set there is the one the caller's tag is
# logged on.
if command -v systemd-socket-activate >/dev/null; then
  echo "nodes = 5-5" >>"$prefix/etc/graffo/launch.conf"
  exec_start=$(grep '^ExecStart=' "$prefix/lib/systemd/system/graffo@.service" | cut -d= -f2-)
  port=$(free_port)
  (cd "$wall" && exec systemd-socket-activate --inetd -a -l "127.0.0.1:$port" -E TMPDIR -E DOOR_CONSOLE \
    -E ASAN_OPTIONS -E UBSAN_OPTIONS $dest$exec_start) 2>"$work/activate.err" &
  pids+=($!)
  [ -n "$(port_of $!)" ] || port=
  if [ -z "$port" ]; then
    fail "graffo@.service: socket activation does not listen: $(cat "$work/activate.err")"
  else
    next_tag
    caller "$tag" "$wall/graffo.dat" | telnet 127.0.0.1 "$port" >/dev/null 2>&1
    stored "$tag" "$wall/graffo.dat" "graffo@.service"
    node=$(grep -F "$tag" "$wall/graffo.log" | cut -f2)
    [ "$node" = 5 ] || fail "graffo@.service: the tag was logged on node '$node', not on launch.conf's node 5"
  fi
else
  echo "note: systemd-socket-activate is not installed; graffo@.service's command is not run"
fi

[ $bad -eq 0 ] || exit 1
echo "every command line of README.md and contrib/ ran against the installed tree ($tags tags stored)"
