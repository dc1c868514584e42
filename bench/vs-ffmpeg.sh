#!/usr/bin/env bash
# The command against ffmpeg's bilateral and hqdn3d filters on the same
# 1920 x 1080 8-bit 4:2:0 clip (the demo clip's scene, FRAMES frames, read
# from a file), at one thread and at all cores: the median of RUNS wall
# times of each, as frames per second, and the ratios.
#   bench/vs-ffmpeg.sh [BUILD_DIR]    (default: build; FRAMES=60 RUNS=5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
frames=${FRAMES:-60}
runs=${RUNS:-5}
cores=$(nproc)

scripts/ensure-packages ffmpeg
for tool in "$build/cli/quorvel" "$build/bench/quorvel_make_clip"; do
  [ -x "$tool" ] || { echo "vs-ffmpeg: $tool is missing; run make build BUILD=$build" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clip="$work/clip1080.y4m"
"$build/bench/quorvel_make_clip" 1920 1080 "$frames" "$clip"

# Median wall time in seconds of RUNS runs of the command given.
median_seconds() {
  local times=()
  for ((i = 0; i < runs; i++)); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
}

fps() { awk -v f="$frames" -v t="$1" 'BEGIN { printf "%.1f", f / t }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

ffmpeg_run() {  # threads filter
  ffmpeg -nostdin -loglevel error -threads "$1" -filter_threads "$1" -i "$clip" -vf "$2" -f null -
}

echo "1920x1080 8-bit 4:2:0, $frames frames from a file, median of $runs runs, $cores cores"
printf '%-10s %12s %12s %12s %12s   %s\n' threads quorvel bilateral hqdn3d null \
  "quorvel / bilateral, / hqdn3d"
for threads in 1 "$cores"; do
  q=$(median_seconds "$build/cli/quorvel" --quiet --threads="$threads" "$clip" /dev/null)
  b=$(median_seconds ffmpeg_run "$threads" bilateral)
  h=$(median_seconds ffmpeg_run "$threads" hqdn3d)
  n=$(median_seconds ffmpeg_run "$threads" null)
  qf=$(fps "$q") bf=$(fps "$b") hf=$(fps "$h") nf=$(fps "$n")
  printf '%-10s %8s fps %8s fps %8s fps %8s fps   %sx, %sx\n' "$threads" "$qf" "$bf" "$hf" "$nf" \
    "$(ratio "$qf" "$bf")" "$(ratio "$qf" "$hf")"
done
