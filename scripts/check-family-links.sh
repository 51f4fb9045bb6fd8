#!/usr/bin/env bash
# Checks that each family of the library calls only into itself and the
# families it declares in cmake/families.cmake (an include of an undeclared
# family already fails to compile; this catches calls through the exported
# interface too, such as QXmsgf), and that no code of the library calls an
# exported entry point of its own.
#   check-family-links.sh BUILD/family-links.txt
# Each line of the file: family|families it may use|its object files (;).
set -euo pipefail
export LC_ALL=C
links=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
: >"$tmp/exports"
: >"$tmp/calls"

# Symbols each family defines (strong definitions only: inline functions and
# template instances are defined weakly by every object that uses them).
while IFS='|' read -r family uses objects; do
  [ -n "$family" ] || continue
  IFS=';' read -r -a objs <<<"$objects"
  nm --defined-only "${objs[@]}" | awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' | sort -u >"$tmp/def.$family"
  nm --undefined-only "${objs[@]}" | awk 'NF >= 2 { print $NF }' | sort -u >"$tmp/und.$family"
  echo "$uses" | tr ';' '\n' | sed '/^$/d' >"$tmp/uses.$family"
  # The C entry points (plain names defined by a boundary file) and what
  # every object calls, to find internals that call an entry point.
  for obj in "${objs[@]}"; do
    case $obj in
      *_capi.cc.o) nm --defined-only "$obj" | awk '$2 == "T" && $3 !~ /^_Z/ { print $3 }' >>"$tmp/exports" ;;
    esac
    nm --undefined-only "$obj" | awk -v o="${obj##*/}" -v f="$family" 'NF >= 2 { print $NF, f, o }' >>"$tmp/calls"
  done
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
# No code of the library calls its own exported interface: each family
# offers the others an internal call instead (ARCHITECTURE.md).
sort -u -o "$tmp/exports" "$tmp/exports"
upcalls=$(sort "$tmp/calls" | join - "$tmp/exports" | head -n 10)
if [ -n "$upcalls" ]; then
  echo "the library calls its own exported interface (use the family's internal header):"
  echo "$upcalls" | awk '{ printf "  %s calls %s (family %s)\n", $3, $1, $2 }'
  status=1
fi
[ "$status" -ne 0 ] || echo "every family calls only the families it declares ($(wc -l <"$links") families)"
exit "$status"
