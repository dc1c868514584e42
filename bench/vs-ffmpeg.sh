#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The command against ffmpeg's bilateral and hqdn3d filters on the same
# noisy 1920 x 1080 8-bit 4:2:0 clip (the demo clip's grainy scene, FRAMES
# frames, read from a file), at one thread and at all cores. The programs
# run in turn within each of RUNS rounds, so that each round's ratios compare
# runs made under the same load; reported are the medians of the frame rates
# and of the per-round ratios, and at all cores the steal time /proc/stat
# reports during the rounds, beside the load average.
#   bench/vs-ffmpeg.sh [BUILD_DIR]    (default: the tree's build; FRAMES=120 RUNS=5)
# BUILD_DIR is taken from where the script is run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
frames=${FRAMES:-120}
runs=${RUNS:-5}
cores=$(nproc)

"$root/scripts/ensure-packages" ffmpeg
for tool in "$build/cli/quorvel" "$build/bench/quorvel_make_clip"; do
  [ -x "$tool" ] || {
    echo "vs-ffmpeg: $tool is missing (BUILD_DIR $build, from $PWD); run make build BUILD=$build" >&2
    exit 1
  }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clip="$work/clip1080.y4m"
"$build/bench/quorvel_make_clip" 1920 1080 "$frames" "$clip"

# Wall time in seconds of one run of the command given.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }'
}

median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
fps() { awk -v f="$frames" -v t="$1" 'BEGIN { printf "%.1f", f / t }'; }
# b / a: how many times faster a ran than b (times in seconds).
faster() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b / a }'; }

# The machine's jiffies on the first line of /proc/stat: all of them, steal.
cpu_jiffies() { awk '/^cpu / { t = 0; for (i = 2; i <= 9; i++) t += $i; print t, $9; exit }' /proc/stat; }

ffmpeg_run() {  # threads filter
  ffmpeg -nostdin -loglevel error -threads "$1" -filter_threads "$1" -i "$clip" -vf "$2" -f null -
}

echo "1920x1080 8-bit 4:2:0 noisy clip, $frames frames from a file, $runs alternated rounds, $cores cores"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %13s %13s %13s %13s %13s | %-9s %-9s %-9s %s\n' threads quorvel "quorvel avx2" \
  bilateral hqdn3d null "x bilat." "x hqdn3d" "x avx2" steal
for threads in 1 "$cores"; do
  q=() a=() b=() h=() n=() rb=() rh=() ra=()
  read -r total0 steal0 < <(cpu_jiffies)
  for ((i = 0; i < runs; i++)); do
    q+=("$(seconds "$build/cli/quorvel" --quiet --threads="$threads" "$clip" /dev/null)")
    a+=("$(seconds "$build/cli/quorvel" --quiet --threads="$threads" --cpu=avx2 "$clip" /dev/null)")
    b+=("$(seconds ffmpeg_run "$threads" bilateral)")
    h+=("$(seconds ffmpeg_run "$threads" hqdn3d)")
    n+=("$(seconds ffmpeg_run "$threads" null)")
    rb+=("$(faster "${q[i]}" "${b[i]}")") rh+=("$(faster "${q[i]}" "${h[i]}")")
    ra+=("$(faster "${q[i]}" "${a[i]}")")
  done
  read -r total1 steal1 < <(cpu_jiffies)
  steal=$(awk -v t="$((total1 - total0))" -v s="$((steal1 - steal0))" \
    'BEGIN { printf "%.1f%%", (t > 0 ? 100 * s / t : 0) }')
  printf '%-8s %9s fps %9s fps %9s fps %9s fps %9s fps | %-9s %-9s %-9s %s\n' "$threads" \
    "$(fps "$(median "${q[@]}")")" "$(fps "$(median "${a[@]}")")" "$(fps "$(median "${b[@]}")")" \
    "$(fps "$(median "${h[@]}")")" "$(fps "$(median "${n[@]}")")" \
    "$(median "${rb[@]}")x" "$(median "${rh[@]}")x" "$(median "${ra[@]}")x" "$steal"
  echo "         per round, quorvel faster than bilateral: ${rb[*]}; than hqdn3d: ${rh[*]}"
done
echo "x: quorvel's speed over the other's within each round (median of the rounds); quorvel avx2:"
echo "the command with --cpu=avx2; steal: of all the machine's time during the rounds."
