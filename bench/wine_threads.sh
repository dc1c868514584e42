#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The module's frames by threads in the 32-bit Windows build under Wine beside
# the native build of the same benchmark (quorvel_level_bench --frames-only),
# run in alternation: each round runs every build once, so a busy spell of
# the machine falls on all of them alike. For each thread count: the median
# ms a frame of each build, and the medians of the per-round ratios (Wine
# as a fraction of native, the native time over the Wine time; with a
# baseline, each build's speed-up over it, the base time over the new), then the
# thread pool's cost of a job of empty tasks. The load average and the
# machine's steal time (/proc/stat) of each build's runs are beside them.
#
#   bench/wine_threads.sh NATIVE_BUILD WIN_BUILD [BASE_NATIVE_BUILD BASE_WIN_BUILD]
#
# ROUNDS (default 7) rounds; THREADS (default 1,2,4,8,all) thread counts.
set -euo pipefail

native=${1:?usage: $0 NATIVE_BUILD WIN_BUILD [BASE_NATIVE_BUILD BASE_WIN_BUILD]}
win=${2:?usage: $0 NATIVE_BUILD WIN_BUILD [BASE_NATIVE_BUILD BASE_WIN_BUILD]}
base_native=${3:-}
base_win=${4:-}
rounds=${ROUNDS:-7}
cores=$(nproc)
threads=${THREADS:-1,2,4,8,$cores}

export WINEPREFIX=${WINEPREFIX:-$(cd "$win" && pwd)/wineprefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

names=(native wine)
programs=("$native/bench/quorvel_level_bench" "$win/tests/speed/windows/quorvel_level_bench.exe")
if [ -n "$base_native" ]; then
  names+=(base-native base-wine)
  programs+=("$base_native/bench/quorvel_level_bench"
    "$base_win/tests/speed/windows/quorvel_level_bench.exe")
fi
for p in "${programs[@]}"; do
  [ -x "$p" ] || [ -f "$p" ] || {
    echo "$0: $p is missing (build it first)" >&2
    exit 2
  }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

steal_now() { awk '/^cpu /{t=0; for (i=2;i<=NF;++i) t+=$i; print $9, t}' /proc/stat; }
median() { sort -g | awk '{v[NR]=$1} END{ if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2 }'; }

run() {
  case "$1" in
    *.exe) env -u DISPLAY -u WAYLAND_DISPLAY wine "$1" --frames-only --threads="$threads" --rounds=3 ;;
    *) "$1" --frames-only --threads="$threads" --rounds=3 ;;
  esac
}

# Wine's server and prefix are up before the first timed run.
env -u DISPLAY -u WAYLAND_DISPLAY wine "${programs[1]}" --frames-only --threads=1 --rounds=1 \
  >/dev/null 2>&1 || true

for ((r = 1; r <= rounds; ++r)); do
  for i in "${!names[@]}"; do
    read -r s0 t0 < <(steal_now)
    load=$(cut -d' ' -f1 /proc/loadavg)
    run "${programs[$i]}" >"$work/${names[$i]}.$r" 2>/dev/null
    read -r s1 t1 < <(steal_now)
    awk -v a="$s0" -v b="$s1" -v c="$t0" -v d="$t1" 'BEGIN{printf "%.1f\n", (d > c ? 100 * (b - a) / (d - c) : 0)}' \
      >>"$work/${names[$i]}.steal"
    echo "$load" >>"$work/${names[$i]}.load"
  done
done

# Column k (1-based, after the case name) of a case's line in a run's output.
cell() { awk -v name="$2" -v k="$3" 'index($0, name) == 1 { n = split(substr($0, 35), v, " "); print v[k] }' "$1"; }

IFS=, read -r -a counts <<<"$threads"
echo "the module's frames, 1920x1080, ms a frame: median of $rounds alternated rounds; $cores cores"
for case_name in "frame: weighted 5x5 (defaults)" "frame: threshold-average 5x5" "pool: a job of empty tasks, us"; do
  echo
  echo "$case_name"
  printf '%-12s' build
  for t in "${counts[@]}"; do printf ' %8sT' "$t"; done
  printf ' %8s %8s\n' 'load' 'steal %'
  for n in "${names[@]}"; do
    printf '%-12s' "$n"
    for k in "${!counts[@]}"; do
      for ((r = 1; r <= rounds; ++r)); do cell "$work/$n.$r" "$case_name" $((k + 1)); done | median |
        awk '{printf " %9.3f", $1}'
    done
    printf ' %8s %8s\n' "$(median <"$work/$n.load")" "$(median <"$work/$n.steal")"
  done
  # Medians of per-round ratios.
  ratio_row() {
    local label=$1 a=$2 b=$3
    printf '%-12s' "$label"
    for k in "${!counts[@]}"; do
      for ((r = 1; r <= rounds; ++r)); do
        paste <(cell "$work/$a.$r" "$case_name" $((k + 1))) <(cell "$work/$b.$r" "$case_name" $((k + 1))) |
          awk '{ if ($2 > 0) printf "%.4f\n", $1 / $2 }'
      done | median | awk '{printf " %8.2fx", $1}'
    done
    printf '\n'
  }
  ratio_row "wine/native" native wine
  if [ -n "$base_native" ]; then
    ratio_row "base/new nat" base-native native
    ratio_row "base/new win" base-wine wine
  fi
  # The last thread count against 8, in the same run (time at 8 over time at all).
  if [[ " ${counts[*]} " == *" 8 "* ]]; then
    for n in "${names[@]}"; do
      k8=-1
      for k in "${!counts[@]}"; do [ "${counts[$k]}" = 8 ] && k8=$k; done
      last=$((${#counts[@]} - 1))
      printf '%-12s 8T/%sT time: ' "$n" "${counts[$last]}"
      for ((r = 1; r <= rounds; ++r)); do
        paste <(cell "$work/$n.$r" "$case_name" $((k8 + 1))) <(cell "$work/$n.$r" "$case_name" $((last + 1))) |
          awk '{ if ($2 > 0) printf "%.4f\n", $1 / $2 }'
      done | median | awk '{printf "%.2fx\n", $1}'
    done
  fi
done
