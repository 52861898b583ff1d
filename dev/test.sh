#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs every test:
# the Linux build (core tests, real-server tests, the Debian package), the
# Windows build (core tests under Wine, the installer and the zip), then the
# reliability stage (sanitizers, fuzzing, the hostile server).
set -euo pipefail
cd "$(dirname "$0")/.."

dev/packages.sh

echo "== Linux"
cmake --preset linux >/dev/null
cmake --build --preset linux
# The hostile-server suite runs once, in the reliability stage, which counts it.
# The packaging stage (tests/packages, label "packages") makes the Debian
# package with --target package, checks it, and, as root, installs it with
# apt-get and removes it again.
ctest --preset linux -E hostile_server_e2e
# The window photographed at 96 and 144 dpi: build/screenshots/qt-*.png.
dev/screenshot-qt.sh

echo "== Windows (cross-built, run under Wine)"
source dev/wine-env.sh
trap stop_wine EXIT
# Also the private Wine desktops (Xvfb, wineserver) of a test killed half way.
trap 'stop_wine; /usr/bin/python3 -B tests/win32/e2e/wine_desktop.py --clean-up build/windows-cross' EXIT
start_wine
cmake --preset windows-cross >/dev/null
cmake --build --preset windows-cross
# With the core's tests: the Win32 ports against the real API, the socket
# and tolvanix-size.exe against nginx and squid, the window end to end on
# Xvfb (tests/win32; each starts and stops its own servers). Then the
# packaging stage: the installer and the zip made with --target package,
# installed, used and uninstalled under Wine.
ctest --preset windows-cross
# The window photographed at 96 and 144 dpi: build/screenshots/win32-*.png.
dev/screenshot-win32.sh

echo "== Reliability"
dev/reliability.sh
