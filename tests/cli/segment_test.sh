#!/usr/bin/env bash
# The recipe for long videos: cut at keyframes with ffmpeg's segment muxer,
# filter the segments apart with GNU parallel, join them with the concat
# demuxer. Every output frame depends only on its own input frame, so the
# joined result must equal a single run, frame for frame and bit for bit.
# Usage: segment_test.sh QUORVEL
set -euo pipefail
quorvel=$1
for tool in ffmpeg parallel; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (make unit-test installs it)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The demo clip (interlaced in its middle) as a lossless video with a keyframe
# every 12 frames: two segments of 12 frames.
"$quorvel" --demo demo >/dev/null
ffmpeg -nostdin -v error -i demo/sample.y4m -c:v ffv1 -g 12 long.mkv

ffmpeg -nostdin -v error -i long.mkv -map 0:v -c copy -f segment -segment_time 0.48 \
  -reset_timestamps 1 seg%04d.mkv
segments=(seg*.mkv)
[ ${#segments[@]} -eq 2 ] || { echo "expected 2 segments, got ${#segments[@]}"; exit 1; }

# The README's command, with this machine as the only login (":").
export PATH="$(dirname "$quorvel"):$PATH"
parallel --sshlogin 2/: --transferfile {} --return {.}.out.mkv --cleanup \
  'ffmpeg -nostdin -v error -i {} -f yuv4mpegpipe - | quorvel - - |
   ffmpeg -nostdin -v error -f yuv4mpegpipe -i - -c:v ffv1 {.}.out.mkv' ::: seg*.mkv
for f in seg*.out.mkv; do echo "file '$f'"; done >list.txt
ffmpeg -nostdin -v error -f concat -safe 0 -i list.txt -c copy joined.mkv

# One run over the whole clip.
ffmpeg -nostdin -v error -i long.mkv -f yuv4mpegpipe - | quorvel - - |
  ffmpeg -nostdin -v error -f yuv4mpegpipe -i - -c:v ffv1 single.mkv

frames() { ffmpeg -nostdin -v error -i "$1" -f framemd5 - | grep -v '^#' | awk -F, '{print $6}'; }
frames joined.mkv >joined.md5
frames single.mkv >single.md5
frames long.mkv >input.md5
[ "$(wc -l <single.md5)" -eq 24 ] || { echo "single run: $(wc -l <single.md5) frames"; exit 1; }
cmp -s joined.md5 single.md5 || { echo "joined segments differ from a single run"; diff joined.md5 single.md5; exit 1; }
! cmp -s single.md5 input.md5 || { echo "the filter changed nothing"; exit 1; }
echo "2 segments joined equal a single run: 24 frames"
