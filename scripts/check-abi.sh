#!/usr/bin/env bash
# Compares a shared library's public interface with its record in abi/
# (made by scripts/update-abi.sh). The record holds the types as the public
# headers define them; a handle the headers leave opaque is recorded by name
# only, so its private layout is not part of the interface.
#   - a removed export, a changed one, or a changed record that crosses the
#     interface (a caller-allocated record that grew): refused, it needs a
#     new major version;
#   - only added exports: refused until recorded, with the command to do so.
# Usage: check-abi.sh RECORD LIBRARY
set -euo pipefail
record=$1
lib=$2
command -v abidiff >/dev/null || { echo "abidiff not found (scripts/install-deps.sh installs abigail-tools)"; exit 2; }
status=0
report=$(abidiff --exported-interfaces-only "$record" "$lib" 2>&1) || status=$?
if [ $status -eq 0 ]; then
  echo "$(basename "$lib") matches $(basename "$record")"
  exit 0
fi
echo "$report"
# abidiff's status: bit 1 an error, 2 a usage error, 4 a change, 8 an incompatible one.
if (( status & 3 )); then
  echo "abidiff could not compare $lib with $record (status $status)"
  exit 2
fi
# The summary lines count removed, changed and added functions and variables
# (and symbols without debug information).
incompatible=$(echo "$report" | grep -E '^(Functions|Variables|Function symbols|Variable symbols) changes summary:' \
  | grep -oE '[1-9][0-9]* (Removed|Changed)' || true)
if (( status & 8 )) || [ -n "$incompatible" ]; then
  echo "$(basename "$lib"): an incompatible change of the interface in $(basename "$record"):"
  echo "it needs a new major version (SONAME and a new version node in cmake/qxvcomn.map), not a new record"
  exit 1
fi
echo "$(basename "$lib"): a compatible addition to the interface in $(basename "$record");"
echo "if it is meant, record it: scripts/update-abi.sh BUILD_DIR, and commit abi/ with the change"
exit 1
