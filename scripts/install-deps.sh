#!/usr/bin/env bash
# Installs every Debian 12 package brenwick needs to build, test, fuzz and benchmark.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
packages=(
  build-essential g++ cmake ninja-build pkg-config git
  libboost-program-options1.74-dev libboost-system1.74-dev libboost-thread1.74-dev
  libboost-date-time1.74-dev libboost-iostreams1.74-dev libboost-regex1.74-dev
  libboost-filesystem1.74-dev libboost-chrono1.74-dev libboost1.74-dev
  libxerces-c-dev libtinyxml-dev zlib1g-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev llvm
  clang-format tcpdump python3 gzip time valgrind
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
