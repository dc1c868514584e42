#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The shared library's interface is the header: it exports exactly the
# functions the header declares, all named quorvel_*, and the header
# compiles on its own as strict C and as C++. The static library defines no
# strong global symbol outside quorvel_* and namespace quorvel, so that a
# program may link it beside other libraries (weak instantiations of
# standard templates are what they are).
#
#   symbols_test.sh HEADER SHARED_LIBRARY [STATIC_LIBRARY]
set -euo pipefail
header=$1
library=$2
archive=${3:-}
failures=0
fail() {
  echo "symbols_test: $*" >&2
  failures=$((failures + 1))
}

# The functions the header declares: comments and directives dropped, one
# statement a line, the name before the first parenthesis of every
# statement marked QUORVEL_API.
declared=$(gcc -fpreprocessed -dD -E -P -w -x c "$header" | grep -v '^[[:space:]]*#' | tr '\n' ' ' |
  tr ';' '\n' | grep -w QUORVEL_API |
  sed -nE 's/^([^(]*[^A-Za-z0-9_(])?([A-Za-z_][A-Za-z0-9_]*)[[:space:]]*\(.*/\2/p' | LC_ALL=C sort -u)
[ -n "$declared" ] || fail "no function found in $header"
if grep -v '^quorvel_' <<<"$declared" >/dev/null; then
  fail "the header declares functions outside the quorvel_ prefix:"$'\n'"$(grep -v '^quorvel_' <<<"$declared")"
fi

# Every defined dynamic symbol, whatever its kind, less the version
# definitions nm shows as absolute symbols; "name@@VERSION" counts as name.
exported=$(nm -D --defined-only "$library" | awk '$2 != "A" { print $3 }' | sed 's/@.*//' | LC_ALL=C sort -u)
not_exported=$(LC_ALL=C comm -23 <(echo "$declared") <(echo "$exported"))
undeclared=$(LC_ALL=C comm -13 <(echo "$declared") <(echo "$exported"))
[ -z "$not_exported" ] || fail "declared in the header but not exported:"$'\n'"$not_exported"
[ -z "$undeclared" ] || fail "exported but not declared in the header:"$'\n'"$undeclared"

# Included twice, first and alone, under the strictest flags of each language.
include_dir=$(dirname "$(dirname "$header")")
unit=$'#include <quorvel/quorvel.h>\n#include <quorvel/quorvel.h>\nint main(void) { return QUORVEL_OK; }\n'
for standard in c99 c11; do
  gcc -std=$standard -Wall -Wextra -Werror -pedantic -Wstrict-prototypes -Wmissing-prototypes \
    -fsyntax-only -I "$include_dir" -x c - <<<"$unit" || fail "the header does not compile as $standard"
done
for standard in c++11 c++20; do
  g++ -std=$standard -Wall -Wextra -Werror -pedantic -fsyntax-only -I "$include_dir" -x c++ - <<<"$unit" ||
    fail "the header does not compile as $standard"
done

if [ -n "$archive" ]; then
  strays=$(nm -C --defined-only "$archive" | awk '$2 ~ /^[TDBR]$/' | cut -d' ' -f3- |
    grep -v -e '^quorvel_' -e '^quorvel::' -e '^typeinfo for quorvel::' \
      -e '^typeinfo name for quorvel::' -e '^vtable for quorvel::' | LC_ALL=C sort -u || true)
  [ -z "$strays" ] || fail "$archive defines global symbols outside quorvel_* and quorvel:::"$'\n'"$strays"
fi

if [ "$failures" -ne 0 ]; then
  echo "symbols_test: $failures check(s) failed" >&2
  exit 1
fi
echo "symbols_test: $library exports exactly the $(wc -l <<<"$declared") functions of $header${archive:+; $archive defines nothing global outside them and quorvel::}"
