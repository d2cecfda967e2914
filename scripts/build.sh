#!/usr/bin/env bash
# Builds brenwick in build/release (Release), with what the README's examples run besides it
# (bench/live_sender), and nothing else: scripts/test.sh builds the tests in the same folder.
# Extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRENWICK_TESTS=OFF -DBRENWICK_BENCH=ON "$@" \
  >/dev/null
cmake --build build/release --target brenwick live_sender
