#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: once as built, once
# more under AddressSanitizer and UndefinedBehaviorSanitizer. The SQL link's
# tests run on SQLite and on a PostgreSQL cluster started for them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# A throwaway PostgreSQL cluster for both runs; its connection text is
# exported as QX_TEST_PG. Stopped and removed however the script ends.
pg_dir=$(scripts/pg-test-cluster.sh start)
trap 'scripts/pg-test-cluster.sh stop "$pg_dir"' EXIT
. "$pg_dir/env"
BUILD_DIR=build scripts/build.sh -DQX_BUILD_TESTS=ON -DQX_BUILD_BENCH=ON
(cd build && ctest --output-on-failure -j "${JOBS:-2}")
# A library of one family and those it uses links on its own, so the family
# graph of cmake/families.cmake is complete.
BUILD_DIR=build-families scripts/build.sh -DQX_FAMILIES=sig -DQX_BUILD_TESTS=OFF -DQX_BUILD_BENCH=OFF
BUILD_DIR=build-asan scripts/build.sh -DQX_SANITIZE=ON -DQX_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "${JOBS:-2}")
