#!/usr/bin/env bash
# Checks that each family of the library calls only into itself and the
# families it declares in cmake/families.cmake (an include of an undeclared
# family already fails to compile; this catches calls through the exported
# interface too, such as QXmsgf).
#   check-family-links.sh BUILD/family-links.txt
# Each line of the file: family|families it may use|its object files (;).
set -euo pipefail
links=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Symbols each family defines (strong definitions only: inline functions and
# template instances are defined weakly by every object that uses them).
while IFS='|' read -r family uses objects; do
  [ -n "$family" ] || continue
  IFS=';' read -r -a objs <<<"$objects"
  nm --defined-only "${objs[@]}" | awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' | sort -u >"$tmp/def.$family"
  nm --undefined-only "${objs[@]}" | awk 'NF >= 2 { print $NF }' | sort -u >"$tmp/und.$family"
  echo "$uses" | tr ';' '\n' | sed '/^$/d' >"$tmp/uses.$family"
done <"$links"

status=0
for und in "$tmp"/und.*; do
  family=${und##*.}
  for def in "$tmp"/def.*; do
    other=${def##*.}
    [ "$other" != "$family" ] || continue
    grep -qx "$other" "$tmp/uses.$family" && continue
    calls=$(comm -12 "$und" "$def" | head -n 5)
    if [ -n "$calls" ]; then
      echo "family $family calls into $other, which cmake/families.cmake does not let it use:"
      echo "$calls" | c++filt | sed 's/^/  /'
      status=1
    fi
  done
done
[ "$status" -ne 0 ] || echo "every family calls only the families it declares ($(wc -l <"$links") families)"
exit "$status"
