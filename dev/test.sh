#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs every test:
# the Linux build (core tests, real-server tests), the Windows build (core
# tests under Wine), then the reliability stage (sanitizers, fuzzing, the
# hostile server).
set -euo pipefail
cd "$(dirname "$0")/.."

dev/packages.sh

echo "== Linux"
cmake --preset linux >/dev/null
cmake --build --preset linux
# The hostile-server suite runs once, in the reliability stage, which counts it.
ctest --preset linux -E hostile_server_e2e
# The window photographed at 96 and 144 dpi: build/screenshots/qt-*.png.
dev/screenshot-qt.sh

echo "== Windows (cross-built, run under Wine)"
source dev/wine-env.sh
trap stop_wine EXIT
start_wine
cmake --preset windows-cross >/dev/null
cmake --build --preset windows-cross
ctest --preset windows-cross

echo "== Reliability"
dev/reliability.sh
