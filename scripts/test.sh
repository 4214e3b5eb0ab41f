#!/usr/bin/env bash
# Builds and runs the tests: scripts/test.sh [release|asan|tsan|arm]...
set -euo pipefail
source "$(dirname "$0")/common.sh"

cd "$root"
for preset in "${@:-release}"; do
  build "$preset"
  ctest --preset "$preset" --parallel "$(nproc)"
done
