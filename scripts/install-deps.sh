#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (run as root).
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config git
  libssl-dev libicu-dev libpugixml-dev libacl1-dev acl
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  tzdata procps
  libsmbclient-dev samba smbclient btrfs-progs
  # the window programs (Qt 6 Widgets); Xvfb, a tray host and a window manager for screenshots
  qt6-base-dev
  xvfb xauth trayer openbox x11-apps imagemagick
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
