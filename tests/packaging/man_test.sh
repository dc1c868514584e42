#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The manual page against the command it documents: it renders without a
# warning, its OPTIONS section has an entry for every option `quorvel --help`
# lists and none that the command lacks, each setting's entry gives the range
# and default that --help gives, its synopsis has every usage line, its
# EXIT STATUS every status, and its header the command's version.
#
#   man_test.sh MAN_PAGE QUORVEL_COMMAND
set -euo pipefail
page=$1
command=$2
failures=0
fail() {
  echo "man_test: $*" >&2
  failures=$((failures + 1))
}

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1) || fail "groff failed on $page"
[ -z "$warnings" ] || fail "groff warns about $page:"$'\n'"$warnings"

# One line per paragraph: no line breaks, so no hyphenation either.
rendered=$(groff -man -Tascii -P-cbou -rLL=2000n "$page" 2>/dev/null)
help=$("$command" --help)

# The lines of one section, from its heading to the next.
section() { awk -v name="$1" '/^[A-Z][A-Z ]*$/ { inside = ($0 == name); next } inside' <<<"$rendered"; }

# The options a text names: long ones, and short ones written "-x,".
options_in() { grep -oE -- '(^|[][ ,|])(--[a-z0-9][a-z0-9-]*|-[a-zA-Z],)' | sed -E 's/^[][ ,|]//; s/,$//'; }

help_options=$(options_in <<<"$help" | LC_ALL=C sort -u)
# An entry's tag is its first line, up to the gap before any text beside it.
tags=$(section OPTIONS | awk '/^       -/ { sub(/^ +/, ""); sub(/  .*/, ""); print }')
man_options=$(options_in <<<"$tags" | LC_ALL=C sort -u)
[ -n "$help_options" ] || fail "no option found in --help"
missing=$(LC_ALL=C comm -23 <(echo "$help_options") <(echo "$man_options"))
extra=$(LC_ALL=C comm -13 <(echo "$help_options") <(echo "$man_options"))
[ -z "$missing" ] || fail "options in --help without an entry in OPTIONS:"$'\n'"$missing"
[ -z "$extra" ] || fail "entries in OPTIONS for options --help does not list:"$'\n'"$extra"

# The text of the entry whose tag names `option`, whitespace collapsed.
entry() {
  section OPTIONS | awk -v option="$1" '
    /^       -/ { tag = $1; sub(/=.*/, "", tag); sub(/,$/, "", tag); inside = (tag == option) }
    /^$/ { inside = 0 }
    inside' | tr -s ' \n' '  '
}

# Setting lines: "  --name=N   0..100, default 50 what it does".
settings=0
while read -r name range default; do
  settings=$((settings + 1))
  text=$(entry "--$name")
  [[ $text == *"($range, default $default)"* ]] ||
    fail "the entry for --$name does not say ($range, default $default): $text"
done < <(sed -nE 's/^  --([a-z0-9-]+)=[^ ]+ +([0-9]+\.\.[0-9]+), default (-?[0-9]+)( .*)?$/\1 \2 \3/p' <<<"$help")
[ "$settings" -gt 0 ] || fail "no setting with a range and a default found in --help"

# Each setting's values as --help spells them (N, 0|1, 0|1|auto) in its tag.
while read -r name values; do
  tag=$(section OPTIONS | awk -v option="--$name" '
    /^       -/ { t = $1; sub(/=.*/, "", t); if (t == option) { sub(/^ +/, ""); sub(/  .*/, ""); print } }')
  [ "$tag" = "--$name=$values" ] || fail "the entry for --$name is '$tag', --help has --$name=$values"
done < <(sed -nE 's/^  --([a-z0-9-]+)=([^ ]+) +[0-9]+\.\.[0-9]+, default .*/\1 \2/p' <<<"$help")

# Each preset: an entry under --preset naming the settings --help says it
# sets, in any order.
presets=0
while read -r name set; do
  presets=$((presets + 1))
  text=$(section OPTIONS | awk -v name="$name" '
    /^              [a-z]/ { inside = ($1 == name); if (inside) { sub(/^ *[a-z-]+ */, ""); print }; next }
    /^$/ { inside = 0 }
    inside' | tr -s ' \n' '  ')
  [ -n "$text" ] || fail "no entry for the preset $name"
  want=$(tr ' ' '\n' <<<"$set" | LC_ALL=C sort | tr '\n' ' ')
  got=$(grep -oE -- '--[a-z0-9-]+=[0-9a-z]+' <<<"$text" | LC_ALL=C sort | tr '\n' ' ')
  [ "$got" = "$want" ] || fail "the preset $name sets '$want' by --help, '$got' by its entry"
done < <(sed -nE 's/^    ([a-z-]+) +(--.*)$/\1 \2/p' <<<"$help")
[ "$presets" -gt 0 ] || fail "no preset found in --help"

synopsis=$(section SYNOPSIS | sed -E 's/^ +//')
while read -r usage; do
  grep -qxF -- "$usage" <<<"$synopsis" || fail "SYNOPSIS lacks the usage line: $usage"
done < <(sed -nE '/^Usage:/,/^$/ { s/^(Usage:)? +//p }' <<<"$help")

statuses=$(section 'EXIT STATUS' | sed -nE 's/^       ([0-9]+)( .*)?$/\1/p' | sort -n | tr '\n' ' ')
help_statuses=$(sed -n 's/^Exit status: //p' <<<"$help" | grep -oE '(^|, )[0-9]+ ' | grep -oE '[0-9]+' |
  sort -n | tr '\n' ' ')
[ -n "$help_statuses" ] || fail "no exit status found in --help"
[ "$statuses" = "$help_statuses" ] ||
  fail "EXIT STATUS lists '$statuses', --help '$help_statuses'"

version=$("$command" --version)
grep -qE "^\.TH QUORVEL 1 \"[^\"]*\" \"$version\"" "$page" ||
  fail "the page's header does not name the command's version, '$version'"

if [ "$failures" -ne 0 ]; then
  echo "man_test: $failures check(s) failed" >&2
  exit 1
fi
echo "man_test: $page renders cleanly and documents all $(wc -l <<<"$help_options") options of --help"
