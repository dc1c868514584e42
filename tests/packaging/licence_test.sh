#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Every source file of the tree names its licence in its first lines: C,
# C++, headers, CMake, make fragments, shell and Python scripts, QML, the
# linker scripts and the manual page; data files, pictures and fixtures
# carry none. LICENSE holds the text itself.
#
#   licence_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
tag='SPDX-License-Identifier: BSD-2-Clause'
failures=0
fail() {
  echo "licence_test: $*" >&2
  failures=$((failures + 1))
}
grep -q 'BSD 2-Clause License' LICENSE || fail "LICENSE does not hold the BSD 2-Clause licence"
grep -q 'the quorvel developers' LICENSE || fail "LICENSE does not name the quorvel developers"

if [ -d .git ] && command -v git >/dev/null; then
  list() { git ls-files; }
else
  list() { find . -path ./.git -prune -o -path './build*' -prune -o -type f -print | sed 's|^\./||'; }
fi

needs_tag() {
  local path=$1 base=${1##*/}
  case $path in
    tests/data/* | fuzz/corpus/* | fuzz/faults/* | docs/*) return 1 ;;
  esac
  case $base in
    CMakeLists.txt | Makefile | pyproject.toml | rules) return 0 ;;
  esac
  case $path in
    *.cpp | *.h | *.c | *.qml | *.cmake | *.mk | *.sh | *.py | *.map | *.def | *.pc.in | *.1) return 0 ;;
  esac
  # Scripts without an extension, by their first line.
  head -c 64 "$path" 2>/dev/null | head -n 1 | grep -Eq '^#!.*(sh|python)' && return 0
  return 1
}

checked=0
while IFS= read -r path; do
  [ -f "$path" ] && [ ! -L "$path" ] || continue
  needs_tag "$path" || continue
  checked=$((checked + 1))
  head -n 3 "$path" | grep -qF "$tag" || fail "$path: no '$tag' in its first three lines"
done < <(list)

if [ "$failures" -ne 0 ]; then
  echo "licence_test: $failures check(s) failed" >&2
  exit 1
fi
echo "licence_test: all $checked source files name the BSD 2-Clause licence"
