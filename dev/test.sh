#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs every test:
# the Linux build (core tests, real-server tests) and the Windows build
# (core tests under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."

dev/packages.sh

echo "== Linux"
cmake --preset linux >/dev/null
cmake --build --preset linux
ctest --preset linux

echo "== Windows (cross-built, run under Wine)"
source dev/wine-env.sh
trap stop_wine EXIT
start_wine
cmake --preset windows-cross >/dev/null
cmake --build --preset windows-cross
ctest --preset windows-cross
