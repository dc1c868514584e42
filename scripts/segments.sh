# SPDX-License-Identifier: BSD-2-Clause
# Shared by scripts/parallel-filter and scripts/slurm-filter (sourced, not
# run): the checks of the command line, the index of the source's frames,
# the plan of the segments and the join.
#
# The index is the source's video packets, each a frame, with their
# timestamps: it gives the frame count without decoding, the timestamps the
# join gets back (Y4M carries none), and the keyframes each segment's job
# seeks to. A source whose packets carry no timestamps is decoded from its
# start by every job instead.

sg_die() {
  printf '%s: %s\n' "$sg_name" "$1" >&2
  exit "${2:-1}"
}

sg_note() { printf '%s: %s\n' "$sg_name" "$1" >&2; }

# A count of 1 to 999999999: no overflow in the shell's arithmetic.
sg_count() {
  [[ $2 =~ ^[1-9][0-9]{0,8}$ ]] || sg_die "$1 needs a count from 1 to 999999999, not '$2'" 2
}

# sg_absolute VAR NAME: VAR gets NAME's absolute path, kept whole when it
# ends in a newline ($(...) strips those).
sg_absolute() {
  local path
  path=$(realpath -m -- "$2" && echo .)
  printf -v "$1" '%s' "${path%$'\n.'}"
}

sg_check_names() { # INPUT OUTPUT
  [ -f "$1" ] || sg_die "$1: no such file"
  [ -r "$1" ] || sg_die "$1: cannot be read"
  case $2 in
    */ | */. | */.. | . | ..) sg_die "$2: OUTPUT names a folder; give a file name ending in .mkv" 2 ;;
  esac
  [ ! -d "$2" ] || sg_die "$2: OUTPUT is a folder; give a file name ending in .mkv" 2
  case ${2,,} in
    *.mkv) ;;
    *) sg_die "$2: OUTPUT must end in .mkv: it is FFV1 video in Matroska" 2 ;;
  esac
  [ -d "$(dirname -- "$2")" ] || sg_die "$2: no such folder"
}

# QUORVEL is an absolute path or a command name looked up on the PATH of
# each machine: a relative path means nothing in a job's own folder.
sg_check_quorvel() {
  case $1 in
    /*) [ -x "$1" ] || sg_die "QUORVEL=$1: not an executable file" ;;
    */*) sg_die "QUORVEL=$1: give an absolute path or a command name on the PATH" 2 ;;
    *) command -v -- "$1" >/dev/null || sg_die "$1 is not installed (set QUORVEL to its path)" ;;
  esac
}

# sg_index SOURCE DIR: writes DIR/pts (every frame's timestamp, in
# presentation order, in the stream's time base), DIR/keys (the keyframes'),
# DIR/timestamps (milliseconds, for the join) and sets sg_frames, sg_seek (1
# when jobs may seek) and sg_tb. Fails on a source that ends before its
# container says it does.
sg_index() {
  local source=$1 dir=$2 info key value nb="" tag_frames="" tag_duration="" streams=0 fduration=""
  sg_tb=""
  info=$(timeout 600 ffprobe -v error -show_entries \
    stream=index,codec_type,time_base,nb_frames:stream_tags=NUMBER_OF_FRAMES,DURATION:format=duration,nb_streams \
    -select_streams v:0 -of default=noprint_wrappers=1 -- "$source" 2>&1) ||
    sg_die "$source: not a video ffprobe can read: $info"
  while IFS='=' read -r key value; do
    case $key in
      time_base) sg_tb=$value ;;
      nb_frames) nb=$value ;;
      TAG:NUMBER_OF_FRAMES) tag_frames=$value ;;
      TAG:DURATION) tag_duration=$value ;;
      nb_streams) streams=$value ;;
      duration) fduration=$value ;;
    esac
  done <<<"$info"
  [[ $sg_tb =~ ^[0-9]+/[1-9][0-9]*$ ]] || sg_die "$source: no video stream"
  local errors
  timeout 600 ffprobe -v error -select_streams v:0 -show_entries packet=pts,duration,flags \
    -of csv=p=0 -- "$source" >"$dir/packets" 2>"$dir/packets.log" ||
    sg_die "$source: ffprobe could not read its packets: $(cat "$dir/packets.log")"
  errors=$(cat "$dir/packets.log")
  [ -s "$dir/packets" ] || sg_die "$source: no video frames"
  sg_frames=$(wc -l <"$dir/packets")
  if grep -q '^N/A' "$dir/packets" || [ "$(cut -d, -f1 "$dir/packets" | sort -u | wc -l)" -ne "$sg_frames" ]; then
    # No timestamps to seek by: count what decodes.
    sg_note "$source: its frames carry no timestamps: each job decodes it from the start"
    sg_seek=0
    sg_frames=$(timeout 3600 ffprobe -v error -select_streams v:0 -count_frames \
      -show_entries stream=nb_read_frames -of csv=p=0 -- "$source")
    [[ $sg_frames =~ ^[1-9][0-9]*$ ]] || sg_die "$source: no video frames"
    : >"$dir/pts"
    : >"$dir/keys"
    rm -f "$dir/timestamps"
    return
  fi
  sg_seek=1
  cut -d, -f1 "$dir/packets" | sort -n >"$dir/pts"
  grep ',K' "$dir/packets" | cut -d, -f1 | sort -n >"$dir/keys"
  [ -s "$dir/keys" ] || sg_seek=0
  # Where the video ends (the last frame's end) against what the container
  # says: a frame count, else the stream's duration, else the file's when
  # it holds the video alone.
  local expected="" end
  [[ $nb =~ ^[0-9]+$ ]] && expected=$nb
  [[ -z $expected && $tag_frames =~ ^[0-9]+$ ]] && expected=$tag_frames
  local at=$((sg_frames))
  if [ -n "$expected" ] && [ "$expected" -ne "$sg_frames" ]; then
    [ "$expected" -gt "$sg_frames" ] || at=$expected
    sg_die "$source: decoding stopped at frame $at: the file holds $sg_frames of its $expected frames${errors:+: $errors}"
  fi
  if [ -z "$expected" ]; then
    local declared=""
    if [[ $tag_duration =~ ^([0-9]+):([0-9]+):([0-9.]+)$ ]]; then
      declared=$(awk -v h="${BASH_REMATCH[1]}" -v m="${BASH_REMATCH[2]}" -v s="${BASH_REMATCH[3]}" \
        'BEGIN { printf "%.6f", h * 3600 + m * 60 + s }')
    elif [ "$streams" = 1 ] && [[ $fduration =~ ^[0-9.]+$ ]]; then
      declared=$fduration
    fi
    if [ -n "$declared" ]; then
      end=$(awk -F, -v tb="$sg_tb" -v declared="$declared" '
        BEGIN { split(tb, t, "/"); unit = t[1] / t[2] }
        { d = ($2 ~ /^[0-9]+$/) ? $2 : 0; e = ($1 + d) * unit; if (e > end) end = e
          if (d * unit > longest) longest = d * unit }
        END { if (declared - end > 1.5 * longest + 0.002) printf "%.3f", end }' "$dir/packets")
      [ -z "$end" ] ||
        sg_die "$source: decoding stopped at frame $sg_frames: its video ends at $end s, the file says $declared s${errors:+: $errors}"
    fi
  fi
  { echo '# timestamp format v2'; awk -v tb="$sg_tb" 'BEGIN { split(tb, t, "/") }
      { printf "%.6f\n", $1 * t[1] * 1000 / t[2] }' "$dir/pts"; } >"$dir/timestamps"
}

# sg_plan DIR N: DIR/segments, a line a segment: its number, first frame,
# frame count and where its job seeks to (seconds, or - for the start). A
# segment that starts on a keyframe starts there: the frames shown after a
# keyframe refer to none before it. Any other starts at the keyframe before
# the one that precedes its first frame: leading frames of an open GOP refer
# to the GOP before theirs, and a GOP more is a margin for odd streams.
sg_plan() {
  local dir=$1 n=$2
  if [ "$sg_seek" -eq 0 ]; then
    awk -v n="$n" -v f="$sg_frames" 'BEGIN { for (k = 0; k * n < f; k++)
        printf "%d %d %d -\n", k, k * n, (f - k * n < n) ? f - k * n : n }' >"$dir/segments"
    return
  fi
  awk -v n="$n" -v tb="$sg_tb" '
    BEGIN { split(tb, t, "/") }
    FNR == NR { key[nk++] = $1; next }
    { pts[np++] = $1 }
    END {
      j = 0
      for (k = 0; k * n < np; k++) {
        first = pts[k * n]
        while (j + 1 < nk && key[j + 1] <= first) j++
        seek = "-"
        from = -1
        if (key[j] == first) from = key[j]
        else if (j >= 1 && key[j] < first) from = key[j - 1]
        if (from > 0) {
          # Microseconds, rounded down: a seek lands at or before its time.
          us = int(from * t[1] * 1000000 / t[2])
          if (us > 0) seek = sprintf("%d.%06d", int(us / 1000000), us % 1000000)
        }
        count = (np - k * n < n) ? np - k * n : n
        printf "%d %d %d %s\n", k, k * n, count, seek
      }
    }' "$dir/keys" "$dir/pts" >"$dir/segments"
}

# sg_join DIR SEGMENTS OUT: joins DIR/seg0.mkv... into OUT with the source's
# timestamps, and checks that it holds every frame at its time. FFV1 is
# intra-only: a packet is a frame, so counting packets is exact.
sg_join() {
  local dir=$1 segments=$2 out=$3 k joined
  for ((k = 0; k < segments; k++)); do echo "file 'seg$k.mkv'"; done >"$dir/list.txt"
  timeout 3600 ffmpeg -nostdin -v error -f concat -safe 0 -i "$dir/list.txt" -c copy -y "$dir/concat.mkv" \
    2>"$dir/join.log" || sg_die "the join failed: $(cat "$dir/join.log")"
  if [ -f "$dir/timestamps" ]; then
    timeout 3600 mkvmerge -q -o "$dir/timed.mkv" --timestamps "0:$dir/timestamps" "$dir/concat.mkv" \
      >"$dir/join.log" 2>&1 || sg_die "setting the timestamps failed: $(cat "$dir/join.log")"
    mv -- "$dir/timed.mkv" "$out"
    rm -f -- "$dir/concat.mkv"
  else
    mv -- "$dir/concat.mkv" "$out"
  fi
  timeout 600 ffprobe -v error -select_streams v:0 -show_entries packet=pts -of csv=p=0 -- "$out" \
    >"$dir/joined" 2>"$dir/join.log" || sg_die "the join cannot be read: $(cat "$dir/join.log")"
  joined=$(wc -l <"$dir/joined")
  [ "$joined" -eq "$sg_frames" ] || sg_die "the join holds $joined frames, the source $sg_frames"
  if [ -f "$dir/timestamps" ]; then
    local want
    want=$(awk -v tb="$sg_tb" 'BEGIN { split(tb, t, "/") } { printf "%.0f\n", $1 * t[1] * 1000 / t[2] }' \
      "$dir/pts" | md5sum)
    [ "$(sort -n "$dir/joined" | md5sum)" = "$want" ] ||
      sg_die "the join's frame times differ from the source's"
  fi
}
