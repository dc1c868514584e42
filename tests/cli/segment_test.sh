#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The recipe for long videos, scripts/parallel-filter: segments cut by frame
# numbers, filtered apart with GNU parallel and joined. Every output frame
# depends only on its own input frame, so the join must equal a single run,
# frame for frame and bit for bit, and hold every frame of the source: on a
# lossless source, at 10 bits, and on an open-GOP H.264 source, where cutting
# at keyframes loses frames. A join short of frames is a failure. Then what
# a user meets on long footage: a variable-rate source keeps its frame times,
# a truncated or corrupt source fails, names of every kind, the threads of a
# job, a failed job's messages, and signals.
# Usage: segment_test.sh QUORVEL
set -euo pipefail
quorvel=$(realpath "$1")
recipe=$(realpath "$(dirname "$0")/../../scripts/parallel-filter")
for tool in ffmpeg ffprobe parallel mkvmerge; do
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

frames() { ffmpeg -nostdin -v error -i "$1" -fps_mode passthrough -f framemd5 - | grep -v '^#' | awk -F, '{print $6}'; }
# Programs that can hang get a timeout, and one logged retry on a hang.
run() {
  local status=0
  timeout 300 "$@" || status=$?
  [ "$status" -eq 124 ] || return "$status"
  echo "retrying after a hang: $*" >&2
  timeout 300 "$@"
}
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
  run "$recipe" --segment-frames="$per" "$recipe_option" "$source" "$name.out.mkv" -- "$option" 2>"$name.log" ||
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
if QUORVEL=$PWD/short-quorvel run "$recipe" --segment-frames=12 lossless.mkv short.mkv 2>short.log; then
  fail "a join of 2 of 24 frames succeeded"
fi
# Both jobs fail; whichever parallel stops on first is the one named.
grep -Eq "frames (0 to 11|12 to 23): quorvel gave 1 of 12 frames" short.log ||
  fail "short join: $(cat short.log)"
[ ! -e short.mkv ] || fail "a short join left its output"
leftover=(.parallel-filter.*)
[ ! -e "${leftover[0]}" ] || fail "the recipe left its work folder: ${leftover[*]}"

single() { # SOURCE OUT [OPTIONS]: one quorvel run, every frame as decoded
  local source=$1 out=$2
  shift 2
  ffmpeg -nostdin -v error -i "$source" -map 0:v:0 -fps_mode passthrough -strict -1 -f yuv4mpegpipe - |
    quorvel --quiet "$@" - - | ffmpeg -nostdin -v error -f yuv4mpegpipe -i - -c:v ffv1 -y "$out"
}
times() { ffprobe -v error -select_streams "${2:-v}:0" -show_entries packet=pts_time -of csv=p=0 "$1" | sort -n; }

# A variable frame rate, frames 60 to 100 ms apart, starting at 23 ms (the
# audio's priming), open GOPs, with audio: the join keeps every frame's time,
# and a mux with the source's audio lasts as the source does.
ffmpeg -nostdin -v error -i clip.y4m -f lavfi -i sine=d=1.9 -vf "settb=1/1000,setpts=N*60+mod(N\,3)*20" \
  -fps_mode passthrough -enc_time_base:v 1:1000 -c:v libx264 -preset veryfast -crf 12 \
  -x264-params open-gop=1:keyint=8:min-keyint=8:scenecut=0:bframes=3 -c:a aac -shortest vfr.mkv
if run "$recipe" --segment-frames=5 --jobs=3 vfr.mkv vfr.out.mkv 2>vfr.log; then
  single vfr.mkv vfr.single.mkv
  frames vfr.out.mkv >joined.md5
  frames vfr.single.mkv >single.md5
  cmp -s joined.md5 single.md5 || fail "variable rate: the join differs from a single run"
  [ "$(times vfr.out.mkv)" = "$(times vfr.mkv)" ] ||
    fail "variable rate: frame times $(times vfr.out.mkv | tr '\n' ' ') against the source's $(times vfr.mkv | tr '\n' ' ')"
  # -copyts: the video starts at 23 ms, the audio at 0.
  ffmpeg -nostdin -v error -copyts -i vfr.out.mkv -i vfr.mkv -map 0:v -map 1:a -c copy muxed.mkv
  [ "$(times muxed.mkv)" = "$(times vfr.mkv)" ] && [ "$(times muxed.mkv a)" = "$(times vfr.mkv a)" ] ||
    fail "variable rate: the mux moved the frames against the audio"
else
  fail "variable rate: $(cat vfr.log)"
fi

# Sources that stop decoding half way: the run fails, writes nothing, and
# names the frame. A file cut in half (frame 11 is the last whole one), and
# an H.264 file whose first picture is gone, so frames 0 to 7 never decode
# although every packet is there.
head -c "$(($(stat -c %s open-gop.mkv) / 2))" open-gop.mkv >half.mkv
ffmpeg -nostdin -v error -i open-gop.mkv -c copy -bsf:v filter_units=remove_types=5 no-picture.mkv
# Every segment of the second file from frame 0 to 7 stops; the first job to
# fail names its own frame.
for c in "half.mkv decoding stopped at frame 1" \
  "no-picture.mkv decoding stopped at frame [0-7]:"; do
  read -r source message <<<"$c"
  if run "$recipe" --segment-frames=5 "$source" broken.out.mkv 2>broken.log; then
    fail "$source: the run succeeded: $(cat broken.log)"
  fi
  grep -Eq "$message" broken.log || fail "$source: no '$message': $(cat broken.log)"
  [ ! -e broken.out.mkv ] || fail "$source: an output was left"
  rm -f broken.out.mkv
done

# Names of every kind, for INPUT after -- and for OUTPUT, each run equal to
# a single run; the output lands where it was named.
single lossless.mkv lossless.single.mkv
frames lossless.single.mkv >single.md5
names=("-lead.mkv" "a name with spaces.mkv" "it's \"quoted\".mkv" $'new\nline.mkv' $'ends in a newline.mkv\n')
for name in "${names[@]}"; do
  cp -- lossless.mkv "in$name"
  cp -- lossless.mkv "$name"
  if run "$recipe" --segment-frames=10 -- "$name" "$name.mkv" 2>names.log; then
    frames "$name.mkv" >joined.md5
    cmp -s joined.md5 single.md5 || fail "$(printf '%q' "$name"): the join differs from a single run"
  else
    fail "$(printf '%q' "$name"): $(cat names.log)"
  fi
  if ! run "$recipe" --segment-frames=10 "in$name" "-$name.mkv" 2>names.log || [ ! -s "./-$name.mkv" ]; then
    fail "OUTPUT $(printf '%q' "-$name.mkv"): $(cat names.log)"
  fi
done
[ ! -e /.parallel-filter.* ] 2>/dev/null || fail "a work folder was made at /"

# Refused before any work, with a clear message and status 2.
mkdir folder.mkv
refusals=(
  "folder.mkv|OUTPUT is a folder|lossless.mkv folder.mkv"
  "folder/|OUTPUT names a folder|lossless.mkv folder/"
  "mp4|OUTPUT must end in .mkv|lossless.mkv out.mp4"
  "2^63 frames|--segment-frames needs a count from 1 to 999999999|--segment-frames=9223372036854775808 lossless.mkv out.mkv"
  "no jobs|--jobs needs a count|--jobs=0 lossless.mkv out.mkv"
  "threads|--job-threads needs a count|--job-threads=x lossless.mkv out.mkv"
)
for r in "${refusals[@]}"; do
  IFS='|' read -r what message args <<<"$r"
  read -ra argv <<<"$args"
  status=0
  run "$recipe" "${argv[@]}" 2>refused.log || status=$?
  [ "$status" -eq 2 ] && grep -qF -- "$message" refused.log || fail "$what: status $status: $(cat refused.log)"
done
ls out.* >/dev/null 2>&1 && fail "a refused run left an output: $(ls out.*)"
status=0
(cd folder.mkv && QUORVEL=../short-quorvel run "$recipe" ../lossless.mkv ../out.mkv 2>../refused.log) || status=$?
[ "$status" -eq 2 ] && grep -q "QUORVEL=../short-quorvel: give an absolute path" refused.log ||
  fail "a relative QUORVEL: status $status: $(cat refused.log)"

# quorvel's threads: the machine's cores over the jobs at once, or as given.
# A failed job's own messages are shown and its status is the run's.
cat >spy-quorvel <<'SPY'
#!/usr/bin/env bash
for a in "$@"; do case $a in --threads=*) echo "${a#*=}" >>"$SPY_LOG" ;; esac; done
[ -z "${SPY_FAIL:-}" ] || { echo "spy-quorvel: $SPY_FAIL" >&2; exit 3; }
exec quorvel "$@"
SPY
chmod +x spy-quorvel
cores=$(nproc)
per_two=$((cores / 2))
[ "$per_two" -ge 1 ] || per_two=1
for c in "--jobs=2 $per_two" "--job-threads=3 3" "--sshlogin=1/: $cores"; do
  read -r option want <<<"$c"
  rm -f spy.log
  SPY_LOG=$PWD/spy.log QUORVEL=$PWD/spy-quorvel run "$recipe" --segment-frames=12 "$option" lossless.mkv spy.mkv 2>spy.err ||
    fail "$option: $(cat spy.err)"
  [ "$(sort -u spy.log)" = "$want" ] || fail "$option: threads a job $(sort -u spy.log | tr '\n' ' '), not $want"
  rm -f spy.mkv
done
status=0
SPY_LOG=$PWD/spy.log SPY_FAIL="the frame store is full" QUORVEL=$PWD/spy-quorvel \
  run "$recipe" --segment-frames=12 lossless.mkv spy.mkv 2>spy.err || status=$?
[ "$status" -eq 3 ] && grep -q "spy-quorvel: the frame store is full" spy.err ||
  fail "a failed job: status $status: $(cat spy.err)"
[ ! -e spy.mkv ] || fail "a failed job left an output"

# Signals, to the script alone and to its process group: every job stops,
# nothing is left, and the status says which signal. The jobs record their
# process and wait; the runs start with SIGINT as it would be in a terminal
# (a background command of a script ignores it).
# A process that ended but that no one reaped yet counts as stopped.
running() {
  local state
  state=$(ps -o stat= -p "$1") || return 1
  [[ $state != Z* ]]
}
cat >slow-quorvel <<'SLOW'
#!/usr/bin/env bash
echo $$ >>"$SLOW_LOG"
exec sleep 120
SLOW
chmod +x slow-quorvel
for c in "INT 130 pid" "TERM 143 pid" "HUP 129 pid" "INT 130 group" "TERM 143 group"; do
  read -r signal want target <<<"$c"
  rm -f slow.log
  SLOW_LOG=$PWD/slow.log QUORVEL=$PWD/slow-quorvel env --default-signal=INT setsid "$recipe" \
    --segment-frames=12 --jobs=2 lossless.mkv slow.mkv 2>signal.log &
  pid=$!
  for _ in $(seq 300); do [ -f slow.log ] && [ "$(wc -l <slow.log)" -ge 2 ] && break; sleep 0.1; done
  [ "$target" = pid ] && kill -"$signal" "$pid" || kill -"$signal" -- "-$pid"
  status=0
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "SIG$signal to the $target: the run goes on"
    kill -KILL -- "-$pid" 2>/dev/null || true
  fi
  wait "$pid" || status=$?
  [ "$status" -eq "$want" ] || fail "SIG$signal to the $target: status $status, not $want: $(cat signal.log)"
  grep -q "stopped by SIG$signal" signal.log || fail "SIG$signal to the $target: no message: $(cat signal.log)"
  sleep 0.5
  while read -r job; do
    ! running "$job" || { fail "SIG$signal to the $target: job $job still runs"; kill "$job"; }
  done <slow.log
  [ ! -e slow.mkv ] || fail "SIG$signal: an output was left"
  leftover=(.parallel-filter.*)
  [ ! -e "${leftover[0]}" ] || { fail "SIG$signal: the work folder was left"; rm -rf .parallel-filter.*; }
done

[ "$failures" -eq 0 ] || exit 1
echo "lossless, 10-bit, open-GOP and variable-rate sources joined equal single runs; broken sources," \
  "names, refusals, threads, failed jobs and signals as they should be"
