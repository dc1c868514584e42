#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Peak memory of the command per frame pixel: the command filters a clip of
# each size (8-bit 4:2:0, from quorvel_make_clip) on one thread and on all,
# and GNU time reports its peak resident set.
#   bench/memory_peak.sh BUILD [FRAMES]
# Prints one line per run: size, threads, peak RSS in MB, bytes per pixel.
set -eu
build=${1:?usage: bench/memory_peak.sh BUILD [FRAMES]}
frames=${2:-8}
quorvel=$build/cli/quorvel
make_clip=$build/bench/quorvel_make_clip
if [ ! -x /usr/bin/time ]; then
  echo "memory_peak.sh: needs GNU time (/usr/bin/time)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

printf '%-20s %11s %8s %12s %14s\n' "host" "frame" "threads" "peak RSS MB" "bytes/pixel"
for size in 1920x1080 3840x2160 7680x4320; do
  w=${size%x*}
  h=${size#*x}
  "$make_clip" "$w" "$h" "$frames" "$work/in.y4m"
  for threads in 1 0; do
    /usr/bin/time -f '%M' -o "$work/rss" "$quorvel" --quiet --threads=$threads \
      "$work/in.y4m" "$work/out.y4m"
    kb=$(tail -n 1 "$work/rss")
    label=$threads
    [ "$threads" = 0 ] && label=all
    awk -v kb="$kb" -v w="$w" -v h="$h" -v t="$label" 'BEGIN {
      printf "%-20s %5dx%-5d %8s %12.0f %14.2f\n", "command 4:2:0", w, h, t,
             kb * 1024 / 1e6, kb * 1024 / (w * h) }'
  done
  rm -f "$work/in.y4m" "$work/out.y4m"
done
