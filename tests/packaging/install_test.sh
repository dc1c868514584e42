#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Checks what `make install` laid out, then builds a C program against the
# installed files alone, shared and static, and runs it against the
# installed command; or, after `make uninstall`, that nothing is left.
#
#   install_test.sh STAGE CLIENT_SOURCE MULTIARCH
#   install_test.sh --uninstalled STAGE
#
# Each folder of STAGE holds an install made with DESTDIR: default (PREFIX
# /usr/local), other (/opt/quorvel), multiarch (/usr, LIBDIR
# lib/MULTIARCH), usr-lib (/usr, LIBDIR lib) and "with space" (PREFIX
# "/opt/q q").
set -euo pipefail
failures=0
fail() {
  echo "install_test: $*" >&2
  failures=$((failures + 1))
}
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "install_test: $failures check(s) failed" >&2
    exit 1
  fi
  echo "install_test: $1"
}

if [ "$1" = --uninstalled ]; then
  stage=$2
  for tree in default:usr/local other:opt/quorvel multiarch:usr usr-lib:usr "with space:opt/q q"; do
    dir=$stage/${tree%%:*}
    left=$(cd "$dir" && find . -mindepth 1 ! -path . | LC_ALL=C sort)
    # Only the prefix's own folders may stay (uninstall keeps PREFIX itself).
    prefix_chain=$(p=${tree#*:} && while [ -n "$p" ] && [ "$p" != . ]; do
      echo "./$p"
      p=$(dirname "$p")
    done | LC_ALL=C sort)
    [ "$left" = "$prefix_chain" ] || fail "${tree%%:*}: uninstall left: $(comm -23 <(echo "$left") <(echo "$prefix_chain") | tr '\n' ' ')"
  done
  finish "uninstall removed every file and folder install laid down, in every layout"
  exit 0
fi

stage=$1
client=$2
multiarch=$3
root=$stage/default/usr/local
other=$stage/other/opt/quorvel
work=$stage/work
rm -rf "$work"
mkdir -p "$work"
# The version the installed header states is the one every file carries.
version=$(printf '#include <quorvel/quorvel.h>\nQUORVEL_VERSION_MAJOR.QUORVEL_VERSION_MINOR.QUORVEL_VERSION_PATCH\n' |
  gcc -E -P -I "$root/include" -x c - | tail -n 1 | tr -d ' ')
major=${version%%.*}
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "no version in the installed header: '$version'"

# Exactly these files, nothing more: no test program, no stray build output.
#   expected_tree LIBDIR GST_DIR MLT_MODULE_DIR MLT_DATA_DIR OBS_DIR
expected_tree() {
  {
    printf '%s\n' bin/quorvel include/quorvel/quorvel.h "$1/libquorvel.a" "$1/libquorvel.so" \
      "$1/libquorvel.so.$major" "$1/libquorvel.so.$version" "$1/pkgconfig/quorvel.pc" \
      "$2/libgstquorvel.so" "$3/libmltquorvel.so" "$4/quorvel/filter_quorvel.yml" \
      "$5/quorvel-obs.so" share/obs/obs-plugins/quorvel-obs/locale/en-US.ini \
      share/kdenlive/effects/quorvel.xml share/kdenlive/effects/quorvel_photo.xml \
      share/kdenlive/effects/quorvel_line-art.xml share/kdenlive/effects/quorvel_grey.xml \
      share/kdenlive/effects/quorvel_progressive.xml share/man/man1/quorvel.1 \
      share/shotcut/qml/filters/quorvel/meta.qml share/shotcut/qml/filters/quorvel/ui.qml \
      share/doc/quorvel/README.md share/doc/quorvel/LICENSE
    find docs -type f | sed 's|^|share/doc/quorvel/|'
  } | LC_ALL=C sort
}
#   check_tree NAME ROOT EXPECTED
check_tree() {
  local actual
  actual=$(cd "$2" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
  if [ "$actual" != "$3" ]; then
    fail "$1: installed files differ from the expected layout:"
    diff <(echo "$3") <(echo "$actual") >&2 || true
  fi
}
plain="lib lib/gstreamer-1.0 lib/mlt-7 share/mlt-7 lib/obs-plugins"
# shellcheck disable=SC2086
check_tree default "$root" "$(expected_tree $plain)"
# shellcheck disable=SC2086
check_tree other "$other" "$(expected_tree $plain)"
# shellcheck disable=SC2086
check_tree "with space" "$stage/with space/opt/q q" "$(expected_tree $plain)"
if [ -n "$(find "$stage/default" -mindepth 1 -maxdepth 1 ! -name usr)" ] ||
  [ -n "$(find "$stage/default/usr" -mindepth 1 -maxdepth 1 ! -name local)" ]; then
  fail "files installed outside DESTDIR/usr/local"
fi

# With the prefix /usr the hosts' parts go where the system's GStreamer and
# MLT look, whatever LIBDIR says; the library follows LIBDIR.
below_usr() { local dir; dir=$(pkg-config --variable="$2" "$1") && echo "${dir#/usr/}"; }
gst_system=$(below_usr gstreamer-1.0 pluginsdir)
mlt_system=$(below_usr mlt-framework-7 moduledir)
mlt_data_system=$(below_usr mlt-framework-7 mltdatadir)
[ -n "$multiarch" ] || fail "no multiarch folder name given"
case $gst_system in lib/"$multiarch"/*) ;; *) fail "GStreamer's plug-in folder is not multiarch: $gst_system" ;; esac
obs_system=lib/$multiarch/obs-plugins
check_tree multiarch "$stage/multiarch/usr" \
  "$(expected_tree "lib/$multiarch" "$gst_system" "$mlt_system" "$mlt_data_system" "$obs_system")"
check_tree usr-lib "$stage/usr-lib/usr" \
  "$(expected_tree lib "$gst_system" "$mlt_system" "$mlt_data_system" "$obs_system")"
for tree in multiarch usr-lib; do
  [ -z "$(find "$stage/$tree" -mindepth 1 -maxdepth 1 ! -name usr)" ] || fail "$tree: files outside DESTDIR/usr"
done

[ -x "$root/bin/quorvel" ] || fail "bin/quorvel is not executable"
[ "$("$root/bin/quorvel" --version)" = "quorvel $version" ] ||
  fail "bin/quorvel --version does not print 'quorvel $version'"

# libquorvel.so -> libquorvel.so.MAJOR -> libquorvel.so.VERSION, the last a file.
[ "$(readlink "$root/lib/libquorvel.so")" = "libquorvel.so.$major" ] ||
  fail "lib/libquorvel.so does not link to libquorvel.so.$major"
[ "$(readlink "$root/lib/libquorvel.so.$major")" = "libquorvel.so.$version" ] ||
  fail "lib/libquorvel.so.$major does not link to libquorvel.so.$version"
if [ -L "$root/lib/libquorvel.so.$version" ] || [ ! -f "$root/lib/libquorvel.so.$version" ]; then
  fail "lib/libquorvel.so.$version is not a regular file"
fi
soname=$(readelf -d "$root/lib/libquorvel.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libquorvel.so.$major" ] || fail "soname '$soname', not libquorvel.so.$major"
# An installed library keeps no path of the build tree.
if readelf -d "$root/lib/libquorvel.so.$version" | grep -Eq '\((RPATH|RUNPATH)\)'; then
  fail "the installed shared library carries a run path"
fi
archive_symbols=$(nm --defined-only "$root/lib/libquorvel.a" 2>/dev/null || true)
grep -q ' T quorvel_version$' <<<"$archive_symbols" || fail "lib/libquorvel.a does not define quorvel_version"

# The GStreamer plug-in holds the library itself, keeps no run path, and
# GStreamer finds it through GST_PLUGIN_PATH (no system plug-ins in the way).
plugin=$root/lib/gstreamer-1.0/libgstquorvel.so
if readelf -d "$plugin" | grep -Eq '\((RPATH|RUNPATH)\)|\[libquorvel'; then
  fail "the installed plug-in carries a run path or needs libquorvel"
fi
inspected=$(GST_PLUGIN_PATH=$root/lib/gstreamer-1.0 GST_PLUGIN_SYSTEM_PATH='' \
  GST_REGISTRY=$work/gst-registry.bin gst-inspect-1.0 quorvel 2>&1) ||
  fail "gst-inspect-1.0 does not find the installed element: $inspected"
grep -Eq "^ +Filename +$plugin\$" <<<"$inspected" || fail "gst-inspect-1.0 does not load $plugin"
grep -Eq "^ +License +BSD\$" <<<"$inspected" || fail "gst-inspect-1.0 does not show the licence BSD: $inspected"
[ -f "$other/lib/gstreamer-1.0/libgstquorvel.so" ] ||
  fail "PREFIX=/opt/quorvel: no lib/gstreamer-1.0/libgstquorvel.so"

# The MLT module holds the library itself and keeps no run path; melt loads
# it from a module folder that also links the system's modules (MLT_REPOSITORY
# replaces the system's folder), and the module finds its metadata under its
# own prefix.
module=$root/lib/mlt-7/libmltquorvel.so
if readelf -d "$module" | grep -Eq '\((RPATH|RUNPATH)\)|\[libquorvel'; then
  fail "the installed MLT module carries a run path or needs libquorvel"
fi
mkdir -p "$work/mlt-modules"
for system_module in "$(pkg-config --variable=moduledir mlt-framework-7)"/*.so; do
  [ "$(basename "$system_module")" = libmltquorvel.so ] || ln -s "$system_module" "$work/mlt-modules/"
done
ln -s "$module" "$work/mlt-modules/libmltquorvel.so"
queried=$(MLT_REPOSITORY=$work/mlt-modules melt -query filter=quorvel 2>&1) ||
  fail "melt -query does not run with the installed module: $queried"
grep -q '^  - identifier: blur-threshold$' <<<"$queried" ||
  fail "melt -query filter=quorvel does not give the installed module's metadata: $queried"
for f in share/mlt-7/quorvel/filter_quorvel.yml share/kdenlive/effects/quorvel.xml \
  share/shotcut/qml/filters/quorvel/meta.qml share/shotcut/qml/filters/quorvel/ui.qml; do
  case $f in
    share/mlt-7/*) source_file=mlt/filter_quorvel.yml ;;
    share/kdenlive/*) source_file=mlt/kdenlive/quorvel.xml ;;
    share/shotcut/*) source_file=mlt/shotcut/quorvel/$(basename "$f") ;;
  esac
  cmp -s "$root/$f" "$source_file" || fail "the installed $f is not $source_file"
done
[ -f "$other/lib/mlt-7/libmltquorvel.so" ] || fail "PREFIX=/opt/quorvel: no lib/mlt-7/libmltquorvel.so"

# The OBS module holds the library itself and keeps no run path; its locale
# file, written from the descriptor, lies in its data folder.
obs_module=$root/lib/obs-plugins/quorvel-obs.so
if readelf -d "$obs_module" | grep -Eq '\((RPATH|RUNPATH)\)|\[libquorvel'; then
  fail "the installed OBS module carries a run path or needs libquorvel"
fi
grep -qx 'blur-threshold="Blur threshold"' "$root/share/obs/obs-plugins/quorvel-obs/locale/en-US.ini" ||
  fail "the installed en-US.ini lacks the settings' labels"
[ -f "$other/lib/obs-plugins/quorvel-obs.so" ] || fail "PREFIX=/opt/quorvel: no lib/obs-plugins/quorvel-obs.so"

cmp -s "$root/include/quorvel/quorvel.h" include/quorvel/quorvel.h ||
  fail "the installed header is not include/quorvel/quorvel.h"
cmp -s "$root/share/man/man1/quorvel.1" man/quorvel.1 ||
  fail "the installed manual page is not man/quorvel.1"

# The pkg-config file names the prefix it was installed for.
pc() { PKG_CONFIG_PATH=$1/lib/pkgconfig PKG_CONFIG_LIBDIR=$1/lib/pkgconfig pkg-config "${@:2}" quorvel; }
[ "$(pc "$root" --variable=prefix)" = /usr/local ] || fail "quorvel.pc: prefix is not /usr/local"
[ "$(pc "$other" --variable=prefix)" = /opt/quorvel ] ||
  fail "quorvel.pc installed with PREFIX=/opt/quorvel: prefix is not /opt/quorvel"
[ -x "$other/bin/quorvel" ] || fail "PREFIX=/opt/quorvel: no bin/quorvel"
[ "$(pc "$root" --modversion)" = "$version" ] || fail "quorvel.pc: Version is not $version"
pc "$root" --validate || fail "quorvel.pc does not validate"
multiarch_pc() {
  PKG_CONFIG_PATH=$stage/multiarch/usr/lib/$multiarch/pkgconfig \
    PKG_CONFIG_LIBDIR=$stage/multiarch/usr/lib/$multiarch/pkgconfig pkg-config "$@" quorvel
}
[ "$(multiarch_pc --variable=libdir)" = "/usr/lib/$multiarch" ] ||
  fail "quorvel.pc of the multiarch tree: libdir is not /usr/lib/$multiarch"
[ "$(multiarch_pc --variable=includedir)" = /usr/include ] ||
  fail "quorvel.pc of the multiarch tree: includedir is not /usr/include"
# A space in the prefix is escaped as pkg-config reads and writes it.
space_root="$stage/with space/opt/q q"
[ "$(pc "$space_root" --cflags | sed 's/ *$//')" = '-I/opt/q\ q/include' ] ||
  fail "quorvel.pc under '/opt/q q': --cflags gives '$(pc "$space_root" --cflags)'"
[ "$("$space_root/bin/quorvel" --version)" = "quorvel $version" ] ||
  fail "the command installed under '/opt/q q' does not run"
for tree in "$root" "$other" "$space_root" "$stage/multiarch/usr"; do
  grep -qx 'License: BSD-2-Clause' "$(find "$tree" -name quorvel.pc)" || fail "$tree: quorvel.pc states no licence"
  cmp -s "$tree/share/doc/quorvel/LICENSE" LICENSE || fail "$tree: share/doc/quorvel/LICENSE is not LICENSE"
done
while IFS= read -r -d '' doc; do
  cmp -s "$root/share/doc/quorvel/$doc" "$doc" || fail "the installed share/doc/quorvel/$doc is not $doc"
done < <(find docs -type f -print0)

# From here on, flags come from the installed pkg-config file alone, with its
# prefix moved into the stage; pkg-config's trailing blank dropped.
staged() { pc "$root" --define-variable=prefix="$root" "$@" | sed 's/ *$//'; }
cflags=$(staged --cflags)
libs=$(staged --libs)
static_libs=$(staged --static --libs)
[ "$cflags" = "-I$root/include" ] || fail "pkg-config --cflags: '$cflags'"
[ "$libs" = "-L$root/lib -lquorvel" ] || fail "pkg-config --libs: '$libs'"
strict=(-std=c99 -Wall -Wextra -Werror -pedantic)

echo "install_test: gcc ${strict[*]} $client $cflags $libs"
# shellcheck disable=SC2086  # the flags are words
if gcc "${strict[@]}" -o "$work/client_shared" "$client" $cflags $libs; then
  needed=$(readelf -d "$work/client_shared" | sed -n 's/.*(NEEDED).*\[\(libquorvel.*\)\]/\1/p')
  [ "$needed" = "libquorvel.so.$major" ] ||
    fail "the program needs '$needed', not the soname libquorvel.so.$major"
  resolved=$(LD_LIBRARY_PATH=$root/lib ldd "$work/client_shared" | awk '$1 ~ /^libquorvel/ {print $3}')
  [ "$resolved" = "$root/lib/libquorvel.so.$major" ] ||
    fail "the program loads '$resolved', not the staged library"
  mkdir -p "$work/shared"
  LD_LIBRARY_PATH=$root/lib "$work/client_shared" "$root/bin/quorvel" "$work/shared" ||
    fail "the program linked to the shared library does not agree with the command"
else
  fail "cannot build the program against the shared library"
fi

echo "install_test: gcc ${strict[*]} -static $client $cflags $static_libs"
# shellcheck disable=SC2086
if gcc "${strict[@]}" -static -o "$work/client_static" "$client" $cflags $static_libs; then
  if readelf -d "$work/client_static" 2>/dev/null | grep -q '(NEEDED)'; then
    fail "the statically linked program still needs shared libraries"
  fi
  mkdir -p "$work/static"
  env -u LD_LIBRARY_PATH "$work/client_static" "$root/bin/quorvel" "$work/static" ||
    fail "the program linked to the static library does not agree with the command"
else
  fail "cannot build the program against the static library with pkg-config --static"
fi

finish "the installed command, library, header, pkg-config file, manual page, docs, GStreamer plug-in and MLT module are in place and work, in every layout"
