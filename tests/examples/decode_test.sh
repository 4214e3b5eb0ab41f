#!/usr/bin/env bash
# The example host's command line: decode_test.sh PROGRAM
set -euo pipefail
trap 'echo "failed at line $LINENO" >&2' ERR
decode=$1
clip=$(dirname "$0")/../data/vp8/pattern.ivf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fails_with_message() {
  local status=0
  "$decode" "$@" 2>"$work/message" || status=$?
  [[ $status == 1 && -s $work/message ]]
}

"$decode" --list -o "$work/out.yuv" "$clip" >"$work/list"
[[ $(wc -l <"$work/list") == 12 && $(tail -n 1 "$work/list") == "96 64 48 32 440 "* ]]
[[ $(wc -c <"$work/out.yuv") == $((12 * 96 * 64 * 3 / 2)) ]]

"$decode" "$clip" -o "$work/out.y4m"
[[ $(head -n 1 "$work/out.y4m") == "YUV4MPEG2 W96 H64 C420 F25:1" ]]
cmp <(tail -c 9216 "$work/out.y4m") <(tail -c 9216 "$work/out.yuv")

# VP8 answers a level by switching its loop filter off: the same pictures, other samples.
"$decode" --level 9 --list -o "$work/unfiltered.yuv" "$clip" | cmp - "$work/list"
if cmp -s "$work/unfiltered.yuv" "$work/out.yuv"; then false; fi

head -c 32 "$clip" >"$work/empty.ivf"
fails_with_message "$work/empty.ivf"
fails_with_message "$work/missing.ivf"
fails_with_message --decoder none "$clip"
fails_with_message --scale 4 "$clip"
fails_with_message --level 10 "$clip"
fails_with_message -o /dev/full "$clip"
[[ $("$decode" --help) == Usage:* ]]
