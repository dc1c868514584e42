#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The command's scaling: frames a second at 1, 8 and all threads on one noisy
# 1920x1080 8-bit 4:2:0 clip (the demo scene), each figure the median of
# alternated runs, the ratio over one thread from the same run, the CPU time
# the run took (what idle threads spinning cost shows there), and the
# machine's steal time (/proc/stat) over the runs beside the figures: the
# machine may be shared, and steal explains much of the noise.
#
#   bench/command_scaling.sh BUILD [BASELINE_QUORVEL]
#
# With BASELINE_QUORVEL (another build of the command, e.g. of main), every
# run alternates between the two and the table gains the ratio of the two
# from the same runs. FRAMES (default 120), RUNS (default 5; 3 at one
# thread), WIDTH and HEIGHT change the clip.
set -euo pipefail

build=${1:?usage: $0 BUILD [BASELINE_QUORVEL]}
baseline=${2:-}
command=$build/cli/quorvel
make_clip=$build/bench/quorvel_make_clip
frames=${FRAMES:-120}
runs=${RUNS:-5}
width=${WIDTH:-1920}
height=${HEIGHT:-1080}
cores=$(nproc)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clip=$work/clip.y4m
"$make_clip" "$width" "$height" "$frames" "$clip"
cat "$clip" >/dev/null # into the page cache before the first run

# The steal and total jiffies of all CPUs so far.
steal_now() { awk '/^cpu /{t=0; for (i=2;i<=NF;++i) t+=$i; print $9, t}' /proc/stat; }

# One run: "WALL CPU" in seconds (CPU: the child's user + system time).
run_once() {
  local binary=$1 threads=$2 start end
  start=$(date +%s.%N)
  local cpu
  cpu=$( (
    "$binary" --threads="$threads" "$clip" /dev/null
    times
  ) | awk 'NR==2 { split($1,u,"m"); split($2,s,"m"); print u[1]*60+u[2]+s[1]*60+s[2] }')
  end=$(date +%s.%N)
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.4f", b-a}') $cpu"
}

median() { sort -g | awk '{v[NR]=$1} END{ if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2 }'; }

binaries=("$command")
names=(quorvel)
if [ -n "$baseline" ]; then
  binaries+=("$baseline")
  names+=(baseline)
fi

echo "command scaling: ${width}x${height} 8-bit 4:2:0, $frames frames, $cores cores"
printf '%-9s %-8s %9s %9s %9s %10s %8s\n' binary threads runs 'frames/s' 'x 1 thr' 'CPU s' 'steal %'
declare -A fps
for threads in 1 8 0; do
  label=$threads
  [ "$threads" = 0 ] && label="all($cores)"
  n=$runs
  [ "$threads" = 1 ] && n=$((runs < 3 ? runs : 3))
  declare -A walls=() cpus=()
  read -r steal0 total0 < <(steal_now)
  for ((r = 0; r < n; ++r)); do
    for b in "${!binaries[@]}"; do
      read -r wall cpu < <(run_once "${binaries[$b]}" "$threads")
      walls[$b]+="$wall "
      cpus[$b]+="$cpu "
    done
  done
  read -r steal1 total1 < <(steal_now)
  steal=$(awk -v s="$((steal1 - steal0))" -v t="$((total1 - total0))" 'BEGIN{printf "%.1f", t ? 100*s/t : 0}')
  for b in "${!binaries[@]}"; do
    wall=$(tr ' ' '\n' <<<"${walls[$b]}" | grep . | median)
    cpu=$(tr ' ' '\n' <<<"${cpus[$b]}" | grep . | median)
    f=$(awk -v w="$wall" -v n="$frames" 'BEGIN{printf "%.1f", n/w}')
    fps[$b,$threads]=$f
    ratio=$(awk -v a="$f" -v b="${fps[$b,1]}" 'BEGIN{printf "%.2f", a/b}')
    printf '%-9s %-8s %9s %9s %9s %10s %8s\n' "${names[$b]}" "$label" "$n" "$f" "$ratio" "$cpu" "$steal"
  done
  if [ -n "$baseline" ]; then
    printf '%-9s %-8s %9s %9s\n' 'ratio' "$label" '' \
      "$(awk -v a="${fps[0,$threads]}" -v b="${fps[1,$threads]}" 'BEGIN{printf "%.2fx", a/b}')"
  fi
done
