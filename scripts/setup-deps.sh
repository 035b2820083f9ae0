#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the demo need, when they are missing.
# As root it runs apt-get; otherwise it names the packages for the sysop to install. The package
# tools (for `make package`, the manual page and package tests) are only named when missing, since
# the build and the demo do without them and those tests say what they skip; so are the tools of
# CI's format, clang-tidy and fuzz checks.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config make libgtest-dev libgmock-dev libbenchmark-dev
          libncurses-dev libtelnet-dev libvterm-dev tmux
          socat faketime systemd iproute2)  # hosting tests (socat fork, a moved clock, socket activation,
                                            # ss for a listener's port), the null modem
package_tools=(dpkg-dev file man-db groff-base lintian adduser logrotate)
# CI's checks: formatting, clang-tidy, and the fuzz targets (clang with its libFuzzer runtime).
check_tools=(clang clang-format clang-tidy libclang-rt-dev)
# The ssh and browser callers' tests: a private sshd, websockify in front of the door, xterm.js in a
# headless chromium. Like the package tools, only named when missing; those tests say what they skip.
caller_tools=(openssh-server openssh-client websockify libjs-xterm chromium nodejs)
missing() {
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}
mapfile -t need < <(missing "${packages[@]}")
mapfile -t want < <(missing "${package_tools[@]}" "${check_tools[@]}" "${caller_tools[@]}")
# The browser caller's test takes xterm.js from npm where Debian's libjs-xterm has no browser build
# (bookworm's 3.8.1 ships a CommonJS stub); it is kept beside the test, never installed system-wide.
browser_dir="$(dirname "$0")/../tests/e2e/browser"
xterm_npm() {
  [ -f "$browser_dir/node_modules/@xterm/xterm/lib/xterm.js" ] && return 0
  grep -q 'require(' /usr/share/javascript/xterm/xterm.js 2>/dev/null || [ ! -f /usr/share/javascript/xterm/xterm.js ] || return 0
  command -v npm >/dev/null || { echo "the browser test also wants npm (for xterm.js)" >&2; return 0; }
  npm install --silent --no-audit --no-fund --no-package-lock --prefix "$browser_dir" >/dev/null 2>&1 ||
    echo "npm could not install xterm.js for the browser test; it will say it is skipped" >&2
}
trap xterm_npm EXIT
[ ${#need[@]} -eq 0 ] && [ ${#want[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # Another install on the machine (a second build's setup, unattended upgrades) holds dpkg's lock
  # for a while: wait for it rather than fail.
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${need[@]}" "${want[@]}"
elif [ ${#need[@]} -ne 0 ]; then
  echo "These packages are needed to build graffo: ${need[*]} ${want[*]}" >&2
  echo "Install them with: sudo apt-get install ${need[*]} ${want[*]}" >&2
  exit 1
else
  echo "make package, its tests, CI's checks and the ssh and browser tests also want: sudo apt-get install ${want[*]}" >&2
fi
