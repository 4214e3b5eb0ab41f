#!/usr/bin/env bash
# Fuzzes one decoder: scripts/fuzz.sh NAME SECONDS [LIBFUZZER_OPTION...]. Findings and the corpus go to build/fuzz/NAME.
# With 0 seconds it only replays the seeds and the inputs kept in fuzz/kept/NAME.
# scripts/fuzz.sh --coverage NAME [LLVM_COV_REPORT_OPTION...] replays those and the corpus in the coverage preset, and
# reports which lines of the decoder's folders they reached.
set -euo pipefail
source "$(dirname "$0")/common.sh"

preset=fuzz arguments=2
[[ ${1-} != --coverage ]] || { preset=coverage arguments=1 && shift; }
(($# >= arguments)) || { sed -n '2,5s/^# //p' "$0" >&2 && exit 1; }
name=$1 seconds=${2-0}
shift $arguments
# Runs side by side would configure the same folder at once.
mkdir -p "$root/build"
exec 9>"$root/build/$preset.lock"
flock 9
build "$preset" decode_fuzzer
flock -u 9

# Real streams beside the project are seeds too, where the host reads them as they stand. The coverage report leaves
# out the files of the folders that serve only another interface.
streams=$root/../shared/streams
folders=("$name") ignored='^$' shared=()
case $name in
  h264-auto) data=h264 folders=(h264) shared=("$streams"/h264/*.h264) ;;
  h264*) data=h264 folders=(h264) ignored=/auto_codec_block shared=("$streams"/h264/*.h264) ;;
  mpeg2) data=mpeg2 shared=("$streams"/mpeg1video/*.m1v "$streams"/mpeg2video/*.m2v) ;;
  mpeg4) data=mpeg4 folders+=(mpeg4dsp) shared=("$streams"/mpeg4/*.m4v) ;;
  h263) data=h263 folders+=(mpeg4dsp) ignored=/mp43/ ;;
  mp43) data=h263 folders=(h263 mpeg4dsp) ignored='/h263/(decoder|headers|input_buffer|macroblock|probe)\.' ;;
  vp8) data=vp8 shared=("$streams"/vp8/*.ivf) ;;
  *) data=$name ;;
esac
work=$root/build/fuzz/$name
max_len=16384
rm -rf "$work/seeds"
mkdir -p "$work/seeds" "$work/corpus"
for stream in "$root/tests/data/$data"/*; do
  [[ $stream == *.md || $stream == *.yuv ]] || { cat "$stream" && head -c 32 /dev/zero; } >"$work/seeds/${stream##*/}"
done
# Only their start fits in an input, and the script of plain runs follows it.
for stream in "${shared[@]}"; do
  [[ ! -f $stream ]] || { head -c $((max_len - 32)) "$stream" && head -c 32 /dev/zero; } >"$work/seeds/shared-${stream##*/}"
done
inputs=("$work/seeds")
[[ ! -d $root/fuzz/kept/$name ]] || inputs+=("$root/fuzz/kept/$name")

if [[ $preset == coverage ]]; then
  rm -f "$work"/coverage.*
  LLVM_PROFILE_FILE=$work/coverage.profraw QUOBRIN_FUZZ_DECODER=$name "$root/build/coverage/decode_fuzzer" \
    -runs=0 -max_len=$max_len -timeout=25 -close_fd_mask=3 "${inputs[@]}" "$work/corpus"
  llvm-profdata-14 merge -sparse -o "$work/coverage.profdata" "$work/coverage.profraw"
  exec llvm-cov-14 report "$root/build/coverage/decode_fuzzer" -instr-profile="$work/coverage.profdata" \
    -ignore-filename-regex="$ignored" "$@" "$root/src/common" "${folders[@]/#/$root/src/}"
fi

if ((seconds == 0)); then
  run=(-runs=0)
else
  run=(-max_total_time="$seconds" -max_len=$max_len "$work/corpus")
fi

# libvpx allocates for itself, and is held to a limit here.
QUOBRIN_FUZZ_DECODER=$name ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=64 \
  exec "$root/build/fuzz/decode_fuzzer" -timeout=25 -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$work/" \
  "$@" "${run[@]}" "${inputs[@]}"
