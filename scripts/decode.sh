#!/usr/bin/env bash
# Builds the example host and runs it: scripts/decode.sh INPUT -o out.y4m. Try --help.
set -euo pipefail
source "$(dirname "$0")/common.sh"

build release quobrin-decode
exec "$root/build/quobrin-decode" "$@"
