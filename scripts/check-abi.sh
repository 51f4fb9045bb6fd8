#!/usr/bin/env bash
# Compares a shared library's exported interface with its record in abi/.
# Any difference fails, an added export too: record a meant change with
# scripts/update-abi.sh BUILD_DIR in the same commit.
# Usage: check-abi.sh RECORD LIBRARY
set -euo pipefail
record=$1
lib=$2
command -v abidiff >/dev/null || { echo "abidiff not found (scripts/install-deps.sh installs abigail-tools)"; exit 2; }
if abidiff "$record" "$lib"; then
  echo "$(basename "$lib") matches $(basename "$record")"
else
  echo "the interface of $lib differs from $record (abidiff status $?);"
  echo "if the change is meant, run scripts/update-abi.sh BUILD_DIR and commit the record with it"
  exit 1
fi
