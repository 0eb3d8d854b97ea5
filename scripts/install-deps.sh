#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (run as root).
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config git
  libssl-dev libicu-dev libpugixml-dev libacl1-dev acl
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  tzdata procps
  libsmbclient-dev samba smbclient btrfs-progs
  # failure mail (libcurl), SQL Server client (FreeTDS), the tests' SMTP server and CA
  libcurl4-openssl-dev freetds-dev python3-aiosmtpd openssl
  # the window programs (Qt 6 Widgets)
  qt6-base-dev
  libvirt-dev libvirt-daemon nlohmann-json3-dev  # Hyper-V programs: libvirt hosts, JSON manifests
  qemu-system-x86 qemu-utils  # Hyper-V libvirt test: a real domain under QEMU (TCG)
  libzip-dev  # Setup: the release archive it carries, and the tests' archives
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
