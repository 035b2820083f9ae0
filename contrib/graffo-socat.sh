#!/bin/sh
# graffo without a service manager: socat accepts telnet callers on port 2323 (all addresses; use
# TCP-LISTEN:2323,bind=127.0.0.1 for this machine only) and starts one graffo-launch per connection
# on the wall in the given folder (default /var/lib/graffo). Stop it with Ctrl-C.
# socat's EXEC splits its command at blanks, so the folder is entered here rather than named there.
wall=${1:-/var/lib/graffo}
cd "$wall" || exit 1
exec socat TCP-LISTEN:2323,reuseaddr,fork EXEC:"graffo-launch --telnet"
