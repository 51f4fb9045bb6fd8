#!/usr/bin/env bash
# The interface check judges each variant of the probe library against the
# record of the plain one as a library maintainer would, and the records in
# abi/ hold no build paths.
# Usage: check-probes.sh SOURCE_DIR HEADER_DIR PROBE_DIR
set -euo pipefail
src=$1
headers=$2
dir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$src/scripts/update-abi.sh" --record "$dir/plain/libprobe.so" "$work/probe.abi" "$headers"
status=0
# variant  expected status  text the check must print
while read -r variant want text; do
  out=$("$src/scripts/check-abi.sh" "$work/probe.abi" "$dir/$variant/libprobe.so" 2>&1) && got=0 || got=$?
  if [ "$got" != "$want" ] || ! grep -qF -- "$text" <<<"$out"; then
    echo "$variant: expected status $want and '$text', got status $got:"; echo "$out"; status=1
  fi
done <<'CASES'
plain          0 matches
private_field  0 matches
grown_record   1 needs a new major version
removed_export 1 needs a new major version
added_export   1 scripts/update-abi.sh
CASES
# An addition is never called incompatible, nor a removal offered re-recording.
out=$("$src/scripts/check-abi.sh" "$work/probe.abi" "$dir/added_export/libprobe.so" 2>&1) || true
if grep -q "new major version" <<<"$out"; then echo "an added export was called incompatible"; status=1; fi
out=$("$src/scripts/check-abi.sh" "$work/probe.abi" "$dir/removed_export/libprobe.so" 2>&1) || true
if grep -q "update-abi.sh" <<<"$out"; then echo "a removed export was offered re-recording"; status=1; fi
if grep -lE "comp-dir-path|path='(/|\.\.)" "$src"/abi/*.abi; then echo "build paths in the records above"; status=1; fi
[ $status -eq 0 ] && echo "the interface check judges every probe variant as expected"
exit $status
