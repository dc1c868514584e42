#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The MLT filter in melt against the command: frames a second on one noisy
# 1920x1080 8-bit 4:2:0 clip, at one thread (melt real_time=-1 threads=1,
# the command --threads=1) and at all threads (melt real_time=-N, the
# command's default), with a profile of the clip's own so that MLT scales
# nothing, and the consumer's format yuv420p so that it converts nothing.
# melt's own work (reading the clip, its frames, the consumer) is timed
# alone too, with no filter: the filter's share is what a render with it
# takes beyond one without. Rounds alternate the programs; every figure is
# a median, every ratio the median of the rounds' own ratios; the machine's
# load (uptime) and steal time (/proc/stat) stand beside them.
#
#   bench/mlt_render.sh BUILD [BASELINE_MODULE]
#
# BASELINE_MODULE, another build's libmltquorvel.so (e.g. of main), joins
# every round, with its ratio to this one. FRAMES (default 120), RUNS
# (default 5), RENDER_THREADS (N of real_time=-N, default the cores) change
# the runs.
set -euo pipefail

build=${1:?usage: $0 BUILD [BASELINE_MODULE]}
baseline=${2:-}
command=$build/cli/quorvel
module=$build/mlt/lib/mlt-7/libmltquorvel.so
frames=${FRAMES:-120}
runs=${RUNS:-5}
cores=$(nproc)
render_threads=${RENDER_THREADS:-$cores}
for f in "$command" "$module" ${baseline:+"$baseline"}; do
  [ -f "$f" ] || {
    echo "$0: no $f" >&2
    exit 1
  }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clip=$work/clip.y4m
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1920x1080:r=25,noise=alls=12:allf=t \
  -frames:v "$frames" -pix_fmt yuv420p "$clip"
cat "$clip" >/dev/null # into the page cache before the first run
cat >"$work/clip.profile" <<EOF
description=1920x1080
frame_rate_num=25
frame_rate_den=1
width=1920
height=1080
progressive=1
sample_aspect_num=1
sample_aspect_den=1
display_aspect_num=16
display_aspect_den=9
colorspace=709
EOF

# MLT_REPOSITORY replaces the system's module folder: one folder of links
# to the system's modules and the module under test, for each module.
module_folder() {
  local folder=$work/$1 so
  mkdir -p "$folder"
  for so in "$(pkg-config --variable=moduledir mlt-framework-7)"/*.so; do
    [ "$(basename "$so")" = libmltquorvel.so ] || ln -s "$so" "$folder/"
  done
  ln -s "$(realpath "$2")" "$folder/libmltquorvel.so"
  echo "$folder"
}
modules=$(module_folder modules "$module")
[ -n "$baseline" ] && base_modules=$(module_folder base "$baseline")

steal_now() { awk '/^cpu /{t=0; for (i=2;i<=NF;++i) t+=$i; print $9, t}' /proc/stat; }
now() { date +%s.%N; }
median() { sort -g | awk '{v[NR]=$1} END{ if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2 }'; }

# One render's wall time in seconds. A run that fails stops the benchmark
# with the program's output.
timed() {
  local start end log=$work/log
  start=$(now)
  if ! timeout 300 "$@" >"$log" 2>&1; then
    echo "$0: failed: $*" >&2
    cat "$log" >&2
    exit 1
  fi
  end=$(now)
  awk -v a="$start" -v b="$end" 'BEGIN{printf "%.4f", b-a}'
}

melt_run() { # MODULE_FOLDER REAL_TIME [FILTER ARGUMENTS...]
  local folder=$1 real_time=$2
  shift 2
  timed env MLT_REPOSITORY="$folder" melt -silent -quiet -profile "$work/clip.profile" "$clip" \
    "$@" -consumer avformat:/dev/null f=yuv4mpegpipe vcodec=wrapped_avframe pix_fmt=yuv420p \
    mlt_image_format=yuv420p an=1 real_time="$real_time"
}

fps() { awk -v n="$frames" -v w="$1" 'BEGIN{printf "%.1f", (w > 0 ? n/w : 0)}'; }

echo "MLT filter in melt against the command: 1920x1080 8-bit 4:2:0, $frames frames," \
  "$cores cores, $runs alternated rounds"
echo "load before: $(uptime | sed 's/.*load average: //')"
printf '%-22s %9s %9s %12s %12s %8s\n' run 'frames/s' 'x command' 'filter fr/s' 'share x cmd' 'steal %'
for threads in 1 all; do
  if [ "$threads" = 1 ]; then
    real_time=-1 filter_threads=1 command_threads=--threads=1
  else
    real_time=-$render_threads filter_threads=0 command_threads=
  fi
  declare -A times=()
  read -r steal0 total0 < <(steal_now)
  for ((r = 0; r < runs; ++r)); do
    times[command]+="$(timed "$command" --quiet $command_threads "$clip" /dev/null) "
    times[bare]+="$(melt_run "$modules" "$real_time") "
    times[filter]+="$(melt_run "$modules" "$real_time" -filter quorvel threads=$filter_threads) "
    if [ -n "$baseline" ]; then
      times[baseline]+="$(melt_run "$base_modules" "$real_time" -filter quorvel \
        threads=$filter_threads) "
    fi
  done
  read -r steal1 total1 < <(steal_now)
  steal=$(awk -v s="$((steal1 - steal0))" -v t="$((total1 - total0))" \
    'BEGIN{printf "%.1f", t ? 100*s/t : 0}')
  # Per round: frames a second and their ratios to the command's.
  per_round() { # NAME -> "fps ratio share_fps share_ratio" medians
    local name=$1
    paste -d' ' <(tr ' ' '\n' <<<"${times[command]}" | grep .) \
      <(tr ' ' '\n' <<<"${times[bare]}" | grep .) \
      <(tr ' ' '\n' <<<"${times[$name]}" | grep .) |
      awk -v n="$frames" '{c=$1; b=$2; f=$3; s=f-b; print n/f, c/f, (s>0 ? n/s : 0), (s>0 ? c/s : 0)}' \
        >"$work/rounds"
    local column out=""
    for column in 1 2 3 4; do
      out+="$(awk -v k=$column '{print $k}' "$work/rounds" | median) "
    done
    echo "$out"
  }
  echo "-- $threads thread(s): melt real_time=$real_time threads=$filter_threads," \
    "the command ${command_threads:---threads=0}"
  command_time=$(tr ' ' '\n' <<<"${times[command]}" | grep . | median)
  bare_time=$(tr ' ' '\n' <<<"${times[bare]}" | grep . | median)
  printf '%-22s %9s %9s %12s %12s %8s\n' "command, $threads" "$(fps "$command_time")" 1.00 '' '' "$steal"
  printf '%-22s %9s %9s %12s %12s %8s\n' "melt alone, $threads" "$(fps "$bare_time")" \
    "$(awk -v c="$command_time" -v b="$bare_time" 'BEGIN{printf "%.2f", c/b}')" '' '' "$steal"
  names=(filter)
  [ -n "$baseline" ] && names+=(baseline)
  for name in "${names[@]}"; do
    read -r f ratio share share_ratio < <(per_round "$name")
    printf '%-22s %9.1f %9.2f %12.1f %12.2f %8s\n' "melt $name, $threads" "$f" "$ratio" "$share" \
      "$share_ratio" "$steal"
  done
  if [ -n "$baseline" ]; then
    paste -d' ' <(tr ' ' '\n' <<<"${times[baseline]}" | grep .) \
      <(tr ' ' '\n' <<<"${times[filter]}" | grep .) | awk '{print $1/$2}' | median |
      awk '{printf "this module over the baseline, whole render: %.2fx\n", $1}'
  fi
  unset times
done
echo "load after: $(uptime | sed 's/.*load average: //')"
echo "filter fr/s: frames over the time a render with the filter takes beyond melt alone;"
echo "share x cmd: that against the command's whole run (reading and writing its Y4M included)."
