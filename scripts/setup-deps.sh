#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the demo need, when they are missing.
# As root it runs apt-get; otherwise it names the packages for the sysop to install.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config make libgtest-dev libgmock-dev libbenchmark-dev
          libncurses-dev libtelnet-dev libvterm-dev tmux socat)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  echo "These packages are needed to build graffo: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
