#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The GStreamer element's frames a second against the command's on the same
# noisy 1920x1080 8-bit 4:2:0 clip, at one thread and at all, in alternated
# rounds (command, element, command, ...), each figure the median of its
# rounds and the ratio the median of the rounds' own ratios; the load
# (uptime) before and after and the machine's steal time (/proc/stat) over
# the rounds beside them, since the machine may be shared.
#
#   bench/gst_element_rate.sh BUILD [BASELINE_BUILD]
#
# With BASELINE_BUILD (another build folder, e.g. of main), its element runs
# in every round too, and the table gains its frames a second and its ratio
# over the command from the same rounds.
#
# The element reads the clip's frames through `filesrc ! rawvideoparse`
# (READER=y4mdec reads the Y4M file through y4mdec instead, which copies
# every frame on the streaming thread) into fakesink; the command reads the
# Y4M file and writes to /dev/null. FRAMES (default 120), ROUNDS (default 5)
# and THREADS (default "1 all") change the runs.
set -euo pipefail

build=${1:?usage: $0 BUILD [BASELINE_BUILD]}
build=$(cd "$build" && pwd)
baseline=${2:-}
[ -z "$baseline" ] || baseline=$(cd "$baseline" && pwd)
command=$build/cli/quorvel
frames=${FRAMES:-120}
rounds=${ROUNDS:-5}
reader=${READER:-raw}
cores=$(nproc)
thread_counts=${THREADS:-1 all}

for tool in ffmpeg gst-launch-1.0; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing" >&2; exit 1; }
done
[ -x "$command" ] || { echo "$0: no command at $command" >&2; exit 1; }
for b in "$build" $baseline; do
  [ -f "$b/gst/libgstquorvel.so" ] || { echo "$0: no element in $b/gst" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset GST_PLUGIN_PATH_1_0 GST_REGISTRY_1_0
# The element of build $1, with a registry of that build's own.
element() {
  local b=$1
  shift
  GST_PLUGIN_PATH=$b/gst GST_REGISTRY=$work/registry-${b//\//_}.bin "$@"
}
clip=$work/clip.y4m
ffmpeg -v error -f lavfi -i "testsrc2=s=1920x1080,noise=alls=12:allf=t" -frames:v "$frames" \
  -pix_fmt yuv420p "$clip"
if [ "$reader" = y4mdec ]; then
  source_part="filesrc location=$clip ! y4mdec"
else
  ffmpeg -v error -i "$clip" -f rawvideo "$work/clip.yuv"
  source_part="filesrc location=$work/clip.yuv ! rawvideoparse format=i420 width=1920 height=1080 framerate=25/1"
fi
cat "$work"/clip.* >/dev/null # into the page cache before the first round
for b in "$build" $baseline; do
  element "$b" gst-inspect-1.0 quorvel >/dev/null # the registry, before the first round
done

steal_now() { awk '/^cpu /{t=0; for (i=2;i<=NF;++i) t+=$i; print $9, t}' /proc/stat; }
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN{printf "%.4f", b-a}'
}
median() { sort -g | awk '{v[NR]=$1} END{ if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2 }'; }

echo "element against command: 1920x1080 8-bit 4:2:0, $frames frames, $rounds rounds, $cores cores, reader $reader"
echo "load before: $(uptime | sed 's/.*load average: //')"
if [ -n "$baseline" ]; then
  printf '%-8s %12s %12s %8s %12s %8s %8s\n' threads 'command f/s' 'element f/s' ratio \
    'baseline f/s' ratio 'steal %'
else
  printf '%-8s %12s %12s %8s %8s\n' threads 'command f/s' 'element f/s' ratio 'steal %'
fi
rate() { awk -v n="$frames" -v w="$1" 'BEGIN{print n/w}'; }
mid() { tr ' ' '\n' <<<"$1" | grep . | median; }
for t in $thread_counts; do
  threads=$t
  [ "$t" = all ] && threads=$cores
  read -r steal0 total0 < <(steal_now)
  cmd_fps="" gst_fps="" ratios="" base_fps="" base_ratios=""
  for ((r = 0; r < rounds; ++r)); do
    c=$(seconds "$command" --quiet --threads="$threads" "$clip" /dev/null)
    # shellcheck disable=SC2086
    g=$(seconds element "$build" gst-launch-1.0 -q $source_part ! quorvel threads="$threads" ! fakesink)
    cmd_fps+="$(rate "$c") " gst_fps+="$(rate "$g") "
    ratios+="$(awk -v a="$c" -v b="$g" 'BEGIN{print a/b}') "
    if [ -n "$baseline" ]; then
      # shellcheck disable=SC2086
      g=$(seconds element "$baseline" gst-launch-1.0 -q $source_part ! quorvel threads="$threads" ! fakesink)
      base_fps+="$(rate "$g") "
      base_ratios+="$(awk -v a="$c" -v b="$g" 'BEGIN{print a/b}') "
    fi
  done
  read -r steal1 total1 < <(steal_now)
  steal=$(awk -v s="$((steal1 - steal0))" -v t="$((total1 - total0))" 'BEGIN{printf "%.1f", t ? 100*s/t : 0}')
  if [ -n "$baseline" ]; then
    printf '%-8s %12.1f %12.1f %7.2fx %12.1f %7.2fx %8s\n' "$t($threads)" "$(mid "$cmd_fps")" \
      "$(mid "$gst_fps")" "$(mid "$ratios")" "$(mid "$base_fps")" "$(mid "$base_ratios")" "$steal"
  else
    printf '%-8s %12.1f %12.1f %7.2fx %8s\n' "$t($threads)" "$(mid "$cmd_fps")" \
      "$(mid "$gst_fps")" "$(mid "$ratios")" "$steal"
  fi
done
echo "load after: $(uptime | sed 's/.*load average: //')"
