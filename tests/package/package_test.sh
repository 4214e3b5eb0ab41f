#!/usr/bin/env bash
# Installs a build and uses it from C, through CMake and pkg-config, also with the README's host:
# package_test.sh BUILD_FOLDER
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

sed -n '/^```c$/,/^```$/{/```/!p}' "$here/../../README.md" >"$work/host.c"
cc -std=c99 -pedantic -Wall -Wextra -Werror "$work/host.c" "${flags[@]}" -o "$work/host"
LD_LIBRARY_PATH=$libdir "$work/host" <"$here/../data/h264/high.h264" >"$work/sizes"
cmp "$work/sizes" <("$1/quobrin-decode" --list "$here/../data/h264/high.h264" | awk '{print $1 "x" $2}')
