#!/usr/bin/env bash
# Unpacks Debian's armhf packages of the dependencies into build/arm-sysroot. The system's own packages stay untouched.
set -euo pipefail
source "$(dirname "$0")/common.sh"

sysroot=$root/build/arm-sysroot
[[ ! -d $sysroot ]] || exit 0

work=$root/build/arm-packages
rm -rf "$work"
mkdir -p "$work/lists/partial" "$work/cache"
cd "$work"
apt=(apt-get -qq -o APT::Architecture=armhf -o APT::Architectures=armhf -o APT::Sandbox::User="$(id -un)"
  -o Dir::State::Lists="$work/lists" -o Dir::State::Status=/dev/null -o Dir::Cache="$work/cache")
"${apt[@]}" update || true
"${apt[@]}" download libhwy-dev libhwy1 libvpx-dev libvpx7 libgtest-dev libgmock-dev
for package in *.deb; do dpkg-deb --extract "$package" unpacked; done
mv unpacked "$sysroot"
rm -rf "$work"
