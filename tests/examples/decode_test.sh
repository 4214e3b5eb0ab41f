#!/usr/bin/env bash
# The example host's command line: decode_test.sh PROGRAM
set -euo pipefail
trap 'echo "failed at line $LINENO" >&2' ERR
decode=$1
data=$(dirname "$0")/../data
clip=$data/vp8/pattern.ivf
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
[[ $(head -n 1 "$work/out.y4m") == "YUV4MPEG2 W96 H64 F25:1 Ip A0:0 C420" ]]
cmp <(tail -c 9216 "$work/out.y4m") <(tail -c 9216 "$work/out.yuv")

# The rate is reduced: the same clip with a time base of 50 / 2.
{ head -c 16 "$clip" && printf '\x32\x00\x00\x00\x02\x00\x00\x00' && tail -c +25 "$clip"; } >"$work/rate.ivf"
"$decode" "$work/rate.ivf" -o "$work/rate.y4m"
[[ $(head -n 1 "$work/rate.y4m") == "YUV4MPEG2 W96 H64 F25:1 Ip A0:0 C420" ]]

# 96x64 shown at 4:3, top field first; ffmpeg's yuv4mpegpipe writes "W96 H64 F25:1 It A8:9" too. At half size the
# samples keep their shape.
"$decode" "$data/mpeg2/anamorphic.m2v" -o "$work/anamorphic.y4m"
[[ $(head -n 1 "$work/anamorphic.y4m") == "YUV4MPEG2 W96 H64 F25:1 It A8:9 C420" ]]
"$decode" --scale 3 "$data/mpeg2/anamorphic.m2v" -o "$work/anamorphic.y4m"
[[ $(head -n 1 "$work/anamorphic.y4m") == "YUV4MPEG2 W48 H32 F25:1 It A8:9 C420" ]]

# fields.m2v shows five pictures top field first and two bottom field first (ffmpeg's showinfo agrees). A file is
# marked mixed once all are written; a pipe keeps the first picture's order, as ffmpeg writes it.
"$decode" "$data/mpeg2/fields.m2v" -o "$work/fields.y4m"
[[ $(head -n 1 "$work/fields.y4m") == "YUV4MPEG2 W48 H64 F25:1 Im A1:1 C420" ]]
mkfifo "$work/pipe.y4m"
"$decode" "$data/mpeg2/fields.m2v" -o "$work/pipe.y4m" &
cat "$work/pipe.y4m" >"$work/piped.y4m"
wait $!
[[ $(head -n 1 "$work/piped.y4m") == "YUV4MPEG2 W48 H64 F25:1 It A1:1 C420" ]]
cmp <(tail -n +2 "$work/piped.y4m") <(tail -n +2 "$work/fields.y4m")

# A container is refused by its first bytes, whatever the file's name or the decoder asked for.
containers=(
  'an MP4 file|\x00\x00\x00\x18ftypisom\x00\x00\x02\x00isomiso2'
  'a QuickTime file|\x00\x00\x00\x14ftypqt  \x00\x00\x02\x00qt  '
  'a QuickTime or MP4 file|\x00\x00\x00\x08wide\x00\x00\x10\x00mdat'
  'a Matroska file|\x1a\x45\xdf\xa3\x8f\x42\x86\x81\x01\x42\x82\x88matroska'
  'a WebM file|\x1a\x45\xdf\xa3\x8b\x42\x82\x84webm\x42\x87\x81\x02'
  'an AVI file|RIFF\x24\x00\x00\x00AVI LIST'
  'a RIFF file of form WAVE|RIFF\x24\x00\x00\x00WAVEfmt '
  'an ASF file|\x30\x26\xb2\x75\x8e\x66\xcf\x11\xa6\xd9\x00\xaa\x00\x62\xce\x6c'
  'an FLV file|FLV\x01\x01\x00\x00\x00\x09'
  'a RealMedia file|.RMF\x00\x00\x00\x12\x00\x01'
  'an MPEG program stream|\x00\x00\x01\xba\x44\x00\x04\x00\x04\x01'
  'an MPEG transport stream,|TS'
  'an MPEG transport stream with 192-byte packets|M2TS'
)
# Three packets of 188 bytes, each behind a 4-byte arrival time when $1 is 4.
transport_packets() {
  local packet
  for packet in 1 2 3; do
    head -c "$1" /dev/zero
    printf '\x47\x40\x00\x10'
    head -c 184 /dev/zero
  done
}
extensions=(m2v h264 m4v)
for k in "${!containers[@]}"; do
  name=${containers[k]%%|*}
  bytes=${containers[k]#*|}
  file=$work/container.${extensions[k % 3]}
  case $bytes in
    TS) transport_packets 0 ;;
    M2TS) transport_packets 4 ;;
    *) printf "$bytes" ;;
  esac >"$file"
  for decoder in "" mpeg2; do
    fails_with_message ${decoder:+--decoder "$decoder"} "$file"
    grep -qF "is $name" "$work/message"
    grep -qF "reads elementary streams and IVF files only" "$work/message"
  done
done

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
