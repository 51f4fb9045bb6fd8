#!/usr/bin/env bash
# Checks the generated man pages: each renders without warnings or stray
# markup, and qx.1 has a section for
# every command "qx help" lists (with --exact: and none that it does not).
# Usage: check-man.sh QX MAN_DIR [--exact]
set -euo pipefail
qx=$1
dir=$2
exact=${3:-}
for page in qx.1 qxmsgc.1 qxrund.8 qxvcomn.7; do
  [ -s "$dir/$page" ] || { echo "missing man page: $dir/$page"; exit 1; }
  if command -v man >/dev/null; then
    out=$(MANWIDTH=80 man -l "$dir/$page" 2>&1 >/dev/null) || { echo "$page does not render: $out"; exit 1; }
    [ -z "$out" ] || { echo "$page renders with warnings: $out"; exit 1; }
    # scdoc markup that did not apply shows as underscores around a word
    # glued to another (FAC_n_.dat, QXSYSOPT__NAME_).
    stray=$(MANWIDTH=200 man -l "$dir/$page" 2>/dev/null | grep -E '[A-Za-z0-9_]_[A-Za-z0-9]+_([.,;:)]|[[:space:]]|$)' || true)
    [ -z "$stray" ] || { echo "$page shows markup that did not render:"; echo "$stray"; exit 1; }
  fi
done
listed=$("$qx" help | awk '$1 == "qx" {print $2}' | sort -u)
documented=$(awk '$1 == ".SS" && $2 == "qx" {print $3}' "$dir/qx.1" | sort -u)
status=0
missing=$(comm -23 <(echo "$listed") <(echo "$documented"))
[ -z "$missing" ] || { echo "commands missing from qx.1:"; echo "$missing"; status=1; }
if [ "$exact" = --exact ]; then
  extra=$(comm -13 <(echo "$listed") <(echo "$documented"))
  [ -z "$extra" ] || { echo "qx.1 describes commands qx does not have:"; echo "$extra"; status=1; }
fi
[ $status -eq 0 ] && echo "man pages render; qx.1 describes the $(echo "$listed" | wc -l) commands of qx help"
exit $status
