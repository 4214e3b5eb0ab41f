#!/usr/bin/env bash
# Formats the sources in place. With --check, only reports those that need it.
set -euo pipefail
source "$(dirname "$0")/common.sh"

need clang-format
mode=(-i)
[[ ${1:-} != --check ]] || mode=(--dry-run --Werror)
cd "$root"
find . -path ./build -prune -o \( -name '*.h' -o -name '*.c' -o -name '*.cpp' \) -print0 |
  xargs -0 -P "$(nproc)" -n 16 clang-format "${mode[@]}"
