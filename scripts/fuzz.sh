#!/usr/bin/env bash
# Fuzzes one decoder: scripts/fuzz.sh NAME SECONDS [LIBFUZZER_OPTION...]. Findings and the corpus go to build/fuzz/NAME.
# With 0 seconds it only replays the seeds and the inputs kept in fuzz/kept/NAME.
set -euo pipefail
source "$(dirname "$0")/common.sh"

(($# >= 2)) || { sed -n '2,3s/^# //p' "$0" >&2 && exit 1; }
name=$1 seconds=$2
shift 2
build fuzz decode_fuzzer

case $name in
  h264-*) data=h264 ;;
  mp43) data=h263 ;;
  *) data=$name ;;
esac
work=$root/build/fuzz/$name
mkdir -p "$work/seeds" "$work/corpus"
for stream in "$root/tests/data/$data"/*; do
  [[ $stream == *.md || $stream == *.yuv ]] || { cat "$stream" && head -c 32 /dev/zero; } >"$work/seeds/${stream##*/}"
done
inputs=("$work/seeds")
[[ ! -d $root/fuzz/kept/$name ]] || inputs+=("$root/fuzz/kept/$name")
if ((seconds == 0)); then
  run=(-runs=0)
else
  run=(-max_total_time="$seconds" -max_len=16384 "$work/corpus")
fi

# libvpx allocates for itself, and is held to a limit here.
QUOBRIN_FUZZ_DECODER=$name ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=64 \
  exec "$root/build/fuzz/decode_fuzzer" -timeout=25 -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$work/" \
  "$@" "${run[@]}" "${inputs[@]}"
