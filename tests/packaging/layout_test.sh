#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The rooms of the tree and what each may include, by its #include "folder/"
# lines: the filter's own words import nothing, a stage only them, the
# pipeline the stages, the editor's door and the library what lies below
# them, and every client the public header alone. A folder not named here
# (tests, bench, fuzz, win) may include anything.
#
#   layout_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
declare -A allowed=(
  [common]="common"
  [interlace]="common interlace"
  [strength]="common strength"
  [smoothing]="common smoothing"
  [pipeline]="common interlace strength smoothing pipeline"
  [host]="common pipeline host"
  [picture]="common picture"
  [lib]="common pipeline picture lib"
  [devhost]="common host devhost"
  [cli]="cli"
  [gst]="gst"
  [mlt]="mlt"
  [obs]="obs"
  [python]="python"
)
failures=0
for room in "${!allowed[@]}"; do
  [ -d "$room" ] || continue
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -nE 's/.*#include "([A-Za-z0-9_]+)\/.*/\1/p' <<<"${line#*:}")
    [ -n "$target" ] || continue
    if ! grep -qw -- "$target" <<<"${allowed[$room]}"; then
      echo "layout_test: $file includes $target/ (${room}/ may include: ${allowed[$room]})" >&2
      failures=$((failures + 1))
    fi
  done < <(grep -rn --include='*.h' --include='*.cpp' --include='*.c' '^[[:space:]]*#[[:space:]]*include "[A-Za-z0-9_]*/' "$room" || true)
done
if [ "$failures" -ne 0 ]; then
  echo "layout_test: $failures include(s) cross the rooms' walls" >&2
  exit 1
fi
echo "layout_test: every room includes only what it may"
