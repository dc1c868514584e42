#!/usr/bin/env bash
# The recipe for long videos, scripts/parallel-filter: segments cut by frame
# numbers, filtered apart with GNU parallel and joined. Every output frame
# depends only on its own input frame, so the join must equal a single run,
# frame for frame and bit for bit, and hold every frame of the source: on a
# lossless source, at 10 bits, and on an open-GOP H.264 source, where cutting
# at keyframes loses frames. A join short of frames is a failure.
# Usage: segment_test.sh QUORVEL
set -euo pipefail
quorvel=$(realpath "$1")
recipe=$(realpath "$(dirname "$0")/../../scripts/parallel-filter")
for tool in ffmpeg ffprobe parallel; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (make unit-test installs it)"; exit 77; }
done
ffmpeg -hide_banner -encoders 2>/dev/null | grep libx264 >/dev/null ||
  { echo "ffmpeg has no libx264 encoder"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
PATH="$(dirname "$quorvel"):$PATH"
export PATH
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

frames() { ffmpeg -nostdin -v error -i "$1" -f framemd5 - | grep -v '^#' | awk -F, '{print $6}'; }
count() {
  ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$1"
}

# The demo clip (interlaced in its middle), 24 frames, a quarter of it: the
# skin patch, the stripes and the moving bar.
"$quorvel" --demo demo >/dev/null
ffmpeg -nostdin -v error -i demo/sample.y4m -vf crop=320:180:220:40 -f yuv4mpegpipe clip.y4m
ffmpeg -nostdin -v error -i clip.y4m -c:v ffv1 -g 12 lossless.mkv
ffmpeg -nostdin -v error -i clip.y4m -pix_fmt yuv420p10le -c:v ffv1 ten-bit.mkv
# Open GOPs: B-frames before each keyframe that refer to the GOP before it.
ffmpeg -nostdin -v error -i clip.y4m -c:v libx264 -preset veryfast -crf 12 \
  -x264-params open-gop=1:keyint=8:min-keyint=8:scenecut=0:bframes=3:b-pyramid=0 open-gop.mkv

# The source is one that the old recipe, cutting at keyframes, gets wrong.
ffmpeg -nostdin -v error -i open-gop.mkv -map 0:v -c copy -f segment -segment_time 0.3 \
  -reset_timestamps 1 cut%02d.mkv
kept=0
for f in cut*.mkv; do kept=$((kept + $(count "$f"))); done
[ "$kept" -lt 24 ] || fail "cutting open-gop.mkv at keyframes kept all 24 frames: not an open-GOP source"

# source, segment frames, options of the recipe, options of quorvel
cases=(
  "lossless.mkv 12 --sshlogin=2/: --blur-threshold=70"
  "ten-bit.mkv 10 --jobs=2 --preset=grey"
  "open-gop.mkv 5 --jobs=3 --blur-mode2=0"
)
for c in "${cases[@]}"; do
  read -r source per recipe_option option <<<"$c"
  name=${source%.mkv}
  "$recipe" --segment-frames="$per" "$recipe_option" "$source" "$name.out.mkv" -- "$option" 2>"$name.log" ||
    { fail "$c: the recipe failed: $(cat "$name.log")"; continue; }
  ffmpeg -nostdin -v error -i "$source" -strict -1 -f yuv4mpegpipe - | quorvel --quiet "$option" - - |
    ffmpeg -nostdin -v error -f yuv4mpegpipe -i - -c:v ffv1 "$name.single.mkv"
  frames "$name.out.mkv" >joined.md5
  frames "$name.single.mkv" >single.md5
  frames "$source" >input.md5
  [ "$(wc -l <single.md5)" -eq 24 ] || fail "$c: a single run gave $(wc -l <single.md5) frames"
  cmp -s joined.md5 single.md5 || fail "$c: the join differs from a single run: $(diff joined.md5 single.md5 | head -5)"
  ! cmp -s single.md5 input.md5 || fail "$c: the filter changed nothing"
  grep -q "24 frames in $(((24 + per - 1) / per)) segments" "$name.log" || fail "$c: $(cat "$name.log")"
done

# A join that lacks frames fails, and leaves no output: here a quorvel that
# passes only its first frame.
cat >short-quorvel <<'SHORT'
#!/usr/bin/env bash
ffmpeg -nostdin -v error -f yuv4mpegpipe -i - -frames:v 1 -f yuv4mpegpipe -
SHORT
chmod +x short-quorvel
if QUORVEL=$PWD/short-quorvel "$recipe" --segment-frames=12 lossless.mkv short.mkv 2>short.log; then
  fail "a join of 2 of 24 frames succeeded"
fi
grep -q "the join holds 2 frames, the source 24" short.log || fail "short join: $(cat short.log)"
[ ! -e short.mkv ] || fail "a short join left its output"
leftover=(.parallel-filter.*)
[ ! -e "${leftover[0]}" ] || fail "the recipe left its work folder: ${leftover[*]}"

[ "$failures" -eq 0 ] || exit 1
echo "3 sources (lossless, 10-bit, open GOP) joined equal single runs: 24 frames each"
