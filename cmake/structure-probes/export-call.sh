#!/bin/sh
# Probe of check-family-links.sh: the links of every family plus one object
# of the date family that calls QXmsgf, as an internal file would that went
# through the entry point. The check must refuse it and name the object.
#   export-call.sh CHECK LINKS COMPILER
set -eu
check=$1 links=$2 cxx=$3
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
cat >"$t/upcall.cc" <<'CODE'
extern "C" char* QXmsgf(int, int, const char*, unsigned, unsigned, ...);
void probe() { QXmsgf(2, 1, "probe", 0, 0); }
CODE
"$cxx" -c "$t/upcall.cc" -o "$t/upcall.cc.o"
awk -F'|' -v extra="$t/upcall.cc.o" 'BEGIN { OFS = "|" } $1 == "date" { $3 = $3 ";" extra } { print }' \
  "$links" >"$t/links.txt"
if out=$("$check" "$t/links.txt" 2>&1); then
  echo "accepted: $out"
  exit 1
fi
echo "$out" | grep -q 'upcall.cc.o calls QXmsgf (family date)' || { echo "$out"; exit 1; }
