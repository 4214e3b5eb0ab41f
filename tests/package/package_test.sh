#!/usr/bin/env bash
# Installs a build and uses it from C, through CMake and through pkg-config: package_test.sh BUILD_FOLDER
set -euo pipefail
trap 'echo "failed at line $LINENO" >&2' ERR
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$1" --prefix "$work/prefix" >/dev/null
library=$(find "$work/prefix" -name libquobrin.so)
libdir=$(dirname "$library")
[[ $(nm -D --defined-only --format=just-symbols "$library" | xargs) == "GetDllInterface GetZQDllVersion" ]]

cmake -S "$here" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/build"
[[ $("$work/build/version") == "Quobrin.dll : 2.0.1.19"*"MP4VDEC: r376" ]]

read -ra flags < <(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs quobrin)
cc -std=c99 -pedantic -Wall -Wextra -Werror "$here/version.c" "${flags[@]}" -o "$work/version"
LD_LIBRARY_PATH=$libdir "$work/version"
