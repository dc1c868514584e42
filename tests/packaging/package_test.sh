#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs the Debian packages `make deb` wrote, checks them as a user with
# an empty environment would meet them, then removes them and checks that
# nothing of them is left. Cleans up even when a check fails.
#
#   package_test.sh DEB_DIR RUNNER CLIENT_SOURCE
#
# RUNNER is quorvel_run_outside, which runs every gst-launch-1.0 and melt
# under a time limit, again on a hang or an empty output. As root, on a
# machine where none of the packages is installed.
set -euo pipefail
deb_dir=$(cd "$1" && pwd)
runner=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
client=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
source_dir=$(pwd)
packages=(quorvel libquorvel1 libquorvel-dev gstreamer1.0-quorvel libmlt-quorvel obs-quorvel python3-quorvel)
failures=0
fail() {
  echo "package_test: $*" >&2
  failures=$((failures + 1))
}
installed() { dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -q 'ok installed'; }

[ "$(id -u)" -eq 0 ] || { echo "package_test: run as root (it installs packages)" >&2; exit 2; }
for p in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -qv 'not-installed'; then
    echo "package_test: $p is already installed: this test installs and removes the packages itself" >&2
    exit 2
  fi
done
debs=()
for p in "${packages[@]}"; do
  deb=$(find "$deb_dir" -maxdepth 1 -name "${p}_*.deb" | head -n 1)
  [ -n "$deb" ] || { echo "package_test: no ${p}_*.deb in $deb_dir" >&2; exit 2; }
  debs+=("$deb")
done

work=$(mktemp -d)
home=$(mktemp -d)
chmod 755 "$work" "$home"
cleanup() {
  local present=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -qv 'not-installed' && present+=("$p")
  done
  if [ ${#present[@]} -ne 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "${present[@]}" >"$work/purge.log" 2>&1 ||
      { echo "package_test: could not remove ${present[*]}:" >&2; cat "$work/purge.log" >&2; }
  fi
  rm -rf "$work" "$home"
}
trap cleanup EXIT

# apt resolves the packages' Depends from the archive.
if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${debs[@]}" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "package_test: apt-get install of the packages failed" >&2
  exit 1
fi
for p in "${packages[@]}"; do
  installed "$p" || fail "$p is not installed after apt-get install"
done
# Every file the packages hold, for the check after their removal.
for p in "${packages[@]}"; do dpkg-query -L "$p"; done | LC_ALL=C sort -u >"$work/files"

# An empty environment: no GST_PLUGIN_PATH, no MLT_REPOSITORY, no
# PKG_CONFIG_PATH, a fresh home (GStreamer's registry is made there).
clean() { env -i PATH=/usr/bin:/bin HOME="$home" "$@"; }
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
version=$(sed -n 's/^project(quorvel VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
changelog_version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
[ "$changelog_version" = "$version" ] ||
  fail "debian/changelog is at $changelog_version, the project at $version"

[ "$(clean quorvel --version 2>&1)" = "quorvel $version" ] || fail "quorvel --version: $(clean quorvel --version 2>&1)"
[ "$(clean man -w quorvel 2>&1)" = /usr/share/man/man1/quorvel.1.gz ] ||
  fail "man -w quorvel: $(clean man -w quorvel 2>&1)"

inspected=$(clean gst-inspect-1.0 quorvel 2>&1) || fail "gst-inspect-1.0 quorvel fails: $inspected"
# /lib is /usr/lib on a merged-/usr system: GStreamer may name either.
grep -Eq "^ +Filename +(/usr)?/lib/$multiarch/gstreamer-1.0/libgstquorvel.so\$" <<<"$inspected" ||
  fail "gst-inspect-1.0 does not load the packaged element: $inspected"
grep -Eq '^ +License +BSD$' <<<"$inspected" || fail "gst-inspect-1.0 shows no licence BSD: $inspected"

queried=$(clean melt -query filter=quorvel 2>&1) || fail "melt -query filter=quorvel fails: $queried"
grep -q '^  - identifier: blur-threshold$' <<<"$queried" || fail "melt -query finds no filter quorvel: $queried"
grep -q '^license: BSD-2-Clause$' <<<"$queried" || fail "melt -query shows no licence: $queried"

# The library: pkg-config finds it in the system's folders, and a C program
# builds against the installed header, shared and static, and agrees with
# the command.
[ "$(clean pkg-config --libs quorvel | sed 's/ *$//')" = -lquorvel ] ||
  fail "pkg-config --libs quorvel: '$(clean pkg-config --libs quorvel 2>&1)'"
[ "$(clean pkg-config --variable=libdir quorvel)" = "/usr/lib/$multiarch" ] ||
  fail "pkg-config: libdir is not /usr/lib/$multiarch"
strict="-std=c99 -Wall -Wextra -Werror -pedantic"
# shellcheck disable=SC2086  # the flags are words
if clean sh -c "gcc $strict -o '$work/client' '$client' \$(pkg-config --cflags --libs quorvel)" 2>"$work/cc.log"; then
  mkdir -p "$work/shared"
  clean "$work/client" /usr/bin/quorvel "$work/shared" || fail "the client linked to libquorvel.so.1 disagrees with the command"
else
  fail "cannot build a C program against the installed header: $(cat "$work/cc.log")"
fi
if clean sh -c "gcc $strict -static -o '$work/client_static' '$client' \$(pkg-config --static --cflags --libs quorvel)" \
  2>"$work/cc.log"; then
  mkdir -p "$work/static"
  clean "$work/client_static" /usr/bin/quorvel "$work/static" || fail "the client linked to libquorvel.a disagrees with the command"
else
  fail "cannot build a static C program against the installed library: $(cat "$work/cc.log")"
fi

# The library exports exactly the functions its symbols file lists: a new
# function is added there with the version that brings it, and one removed
# or a public struct changed means a new soname (docs/library.md).
exported=$(nm -D --defined-only "/usr/lib/$multiarch/libquorvel.so.1" | awk '$2 == "T" {print $3}' | LC_ALL=C sort)
listed=$(sed -n 's/^ \([a-z_0-9]*\)@Base .*/\1/p' "$source_dir/debian/libquorvel1.symbols" | LC_ALL=C sort)
if [ "$exported" != "$listed" ]; then
  fail "libquorvel.so.1 and debian/libquorvel1.symbols differ (< exported only, > listed only):"
  diff <(echo "$exported") <(echo "$listed") | grep '^[<>]' >&2 || true
fi

# The hosts render what the command writes: the element every plane, melt
# the luma (MLT's own path changes chroma, with no filter at all). melt is
# kept to planar 4:2:0, as the clip is: skin protection reads the chroma.
run() { clean "$runner" --timeout=120 --attempts=3 "$@"; }
ffmpeg_quiet=(ffmpeg -nostdin -hide_banner -loglevel error -y)
clean "${ffmpeg_quiet[@]}" -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 8 -pix_fmt yuv420p \
  -color_range tv -f yuv4mpegpipe "$work/in.y4m"
clean "${ffmpeg_quiet[@]}" -i "$work/in.y4m" -f rawvideo "$work/in.yuv"
clean quorvel "$work/in.y4m" "$work/command.y4m" || fail "quorvel in.y4m command.y4m fails"
clean "${ffmpeg_quiet[@]}" -i "$work/command.y4m" -f rawvideo "$work/command.yuv"
clean "${ffmpeg_quiet[@]}" -i "$work/command.y4m" -vf extractplanes=y -f rawvideo -pix_fmt gray "$work/command.luma"

if gst_log=$(run --output="$work/gst.yuv" -- gst-launch-1.0 -q filesrc location="$work/in.yuv" ! \
  rawvideoparse format=i420 width=320 height=240 framerate=25/1 colorimetry=bt601 ! quorvel ! \
  filesink location="$work/gst.yuv" 2>&1); then
  cmp -s "$work/gst.yuv" "$work/command.yuv" || fail "gst-launch-1.0 ... ! quorvel ! ... differs from the command"
else
  fail "gst-launch-1.0 with the packaged element fails: $gst_log"
fi
if melt_log=$(run --output="$work/melt.y4m" -- melt -silent -quiet "$work/in.y4m" -filter quorvel \
  -consumer "avformat:$work/melt.y4m" f=yuv4mpegpipe vcodec=wrapped_avframe pix_fmt=yuv420p mlt_image_format=yuv420p an=1 2>&1); then
  clean "${ffmpeg_quiet[@]}" -i "$work/melt.y4m" -vf extractplanes=y -f rawvideo -pix_fmt gray "$work/melt.luma"
  cmp -s "$work/melt.luma" "$work/command.luma" || fail "melt -filter quorvel's luma differs from the command's"
else
  fail "melt with the packaged filter fails: $melt_log"
fi

# The OBS module: in the folder the installed libobs searches (a path built
# into libobs.so.0), loadable with what its Depends installed, linked to no
# libquorvel.so (the library is inside it), with its locale file.
obs_module=/usr/lib/$multiarch/obs-plugins/quorvel-obs.so
obs_locale=/usr/share/obs/obs-plugins/quorvel-obs/locale/en-US.ini
# (Pipes below read their input to the end: a reader that stops early would
# end the writer with SIGPIPE, a failure under pipefail.)
libobs=$(ldconfig -p | awk '$1 == "libobs.so.0" && !found {print $NF; found = 1}')
if [ ! -f "$obs_module" ]; then
  fail "obs-quorvel holds no $obs_module: $(dpkg-query -L obs-quorvel | tr '\n' ' ')"
elif [ -z "$libobs" ]; then
  fail "libobs.so.0 is not installed with obs-quorvel (ldconfig -p names none)"
else
  searched=$(strings "$libobs" | { grep obs-plugins || true; } | sed 's#//*#/#g')
  grep -qxF "$(dirname "$obs_module")" <<<"$searched" ||
    fail "libobs ($libobs) does not search $(dirname "$obs_module"): $(tr '\n' ' ' <<<"$searched")"
  needed=$(readelf -d "$obs_module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  grep -q '^libobs\.so\.0$' <<<"$needed" || fail "quorvel-obs.so is not linked to libobs.so.0: $needed"
  if grep -q libquorvel <<<"$needed"; then fail "quorvel-obs.so needs a libquorvel: $needed"; fi
  grep -q ' T obs_module_load$' <<<"$(nm -D --defined-only "$obs_module")" ||
    fail "quorvel-obs.so exports no obs_module_load"
  # Every symbol resolved now (ctypes loads with RTLD_NOW) from the packages
  # installed alone.
  loaded=$(cd "$work" && clean /usr/bin/python3 -c 'import ctypes, sys; ctypes.CDLL(sys.argv[1])' "$obs_module" 2>&1) ||
    fail "quorvel-obs.so does not load: $loaded"
fi
grep -qx 'quorvel.name="Luma smoothing (quorvel)"' "$obs_locale" 2>/dev/null ||
  fail "$obs_locale is missing or names no filter: $(head -c 300 "$obs_locale" 2>&1)"

# The Python module, with Debian's interpreter from an empty environment and
# a folder of no project files: the packaged module, the version, and numpy
# planes of a small frame filtered as the command filters the same Y4M frame,
# at the defaults and with changed settings.
imported=$(cd "$work" && clean /usr/bin/python3 -c 'import quorvel; print(quorvel.__version__, quorvel.__file__)' 2>&1)
[ "$imported" = "$version /usr/lib/python3/dist-packages/quorvel/__init__.py" ] ||
  fail "import quorvel from an empty environment: $imported"
clean "${ffmpeg_quiet[@]}" -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 1 -pix_fmt yuv420p \
  -color_range tv -f yuv4mpegpipe "$work/tiny.y4m"
cat >"$work/smooth.py" <<'PY'
import sys

import numpy as np
import quorvel


def frame(path):
    """The first frame of an 8-bit 4:2:0 Y4M file, its planes and its tags."""
    data = open(path, "rb").read()
    header, rest = data.split(b"\n", 1)
    tags = {t[:1]: t[1:] for t in header.split()[1:]}
    w, h = int(tags[b"W"]), int(tags[b"H"])
    assert tags.get(b"C", b"420").startswith(b"420"), header
    start = rest.index(b"\n") + 1  # FRAME and its parameters
    pix = np.frombuffer(rest, np.uint8, w * h * 3 // 2, start)
    y = pix[: w * h].reshape(h, w)
    u = pix[w * h : w * h * 5 // 4].reshape(h // 2, w // 2)
    v = pix[w * h * 5 // 4 :].reshape(h // 2, w // 2)
    scan = {b"p": "progressive", b"t": "interlaced", b"b": "interlaced"}.get(tags.get(b"I"), "unknown")
    return (y, u, v), scan, b"XCOLORRANGE=FULL" in header.split()


source, expected, settings = sys.argv[1], sys.argv[2], sys.argv[3:]
(y, u, v), scan, full = frame(source)
options = {}
for s in settings:
    name, value = s[2:].split("=")
    options[name.replace("-", "_")] = int(value)
got = quorvel.smooth(y, u, v, full_range=full, scan=scan, **options)
want, _, _ = frame(expected)
if np.array_equal(want[0], y):
    sys.exit("the command left the luma unchanged: the frame shows nothing")
for name, g, e in zip("yuv", got, want):
    if not np.array_equal(g, e):
        sys.exit(f"plane {name}: {np.count_nonzero(g != e)} of {e.size} samples differ from the command")
PY
for settings in "" "--blur-threshold=80 --skin-protect=0 --low-diff-range=1"; do
  # shellcheck disable=SC2086  # the settings are words
  if clean quorvel $settings "$work/tiny.y4m" "$work/tiny_command.y4m" 2>"$work/cmd.log"; then
    # shellcheck disable=SC2086
    smoothed=$(cd "$work" && clean /usr/bin/python3 "$work/smooth.py" "$work/tiny.y4m" "$work/tiny_command.y4m" $settings 2>&1) ||
      fail "quorvel.smooth(${settings:-defaults}) differs from the command: $smoothed"
  else
    fail "quorvel $settings tiny.y4m fails: $(cat "$work/cmd.log")"
  fi
done

# Removed, nothing of them is left: no package, no file, no library in the
# loader's cache.
if ! DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "${packages[@]}" >"$work/purge.log" 2>&1; then
  cat "$work/purge.log" >&2
  fail "apt-get purge of the packages failed"
fi
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -qv 'not-installed' && fail "$p is still known to dpkg after purge"
done
while IFS= read -r path; do
  if [ -L "$path" ] || { [ -e "$path" ] && [ ! -d "$path" ]; }; then
    fail "left after removal: $path"
  fi
done <"$work/files"
for dir in /usr/share/doc/quorvel /usr/include/quorvel /usr/share/mlt-7/quorvel /usr/share/shotcut/qml/filters/quorvel \
  /usr/share/obs/obs-plugins/quorvel-obs /usr/lib/python3/dist-packages/quorvel \
  /usr/lib/python3/dist-packages/quorvel-$version.dist-info; do
  [ ! -e "$dir" ] || fail "left after removal: $dir"
done
if ldconfig -p | grep -q libquorvel; then fail "the loader's cache still names libquorvel"; fi

if [ "$failures" -ne 0 ]; then
  echo "package_test: $failures check(s) failed" >&2
  exit 1
fi
echo "package_test: the seven packages install, work from an empty environment as the command does, and leave nothing when removed"
