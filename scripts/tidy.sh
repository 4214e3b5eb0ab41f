#!/usr/bin/env bash
# Runs the checks of .clang-tidy: scripts/tidy.sh [FOLDER...], by default over src and examples.
set -euo pipefail
source "$(dirname "$0")/common.sh"

need clang-tidy
configure asan # Its commands are Clang's.
cd "$root"
(($#)) || set -- src examples
find "$@" -name '*.cpp' -print0 | xargs -0 -P "$(nproc)" -n 4 clang-tidy -p build/asan --quiet 2> >(grep -v ' generated\.$' >&2)
