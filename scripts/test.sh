#!/usr/bin/env bash
# Runs every test twice: in a Release build, and in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, where any finding fails the test that made it.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${BRENWICK_JOBS:-$(nproc)}

# The options are given, not left to the cache: scripts/build.sh switches the tests off there.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRENWICK_TESTS=ON -DBRENWICK_BENCH=ON >/dev/null
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRENWICK_SANITIZE=ON -DBRENWICK_TESTS=ON -DBRENWICK_BENCH=OFF >/dev/null
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
