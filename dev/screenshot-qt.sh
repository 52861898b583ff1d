#!/usr/bin/env bash
# Builds the Linux program and photographs its window on a private X display
# after it sized a file on a loopback nginx: build/screenshots/qt-96.png,
# qt-144.png (the same desktop at 1.5 times the scale) and qt-96-collapsed.png.
set -euo pipefail
cd "$(dirname "$0")/.."

dev/packages.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target tolvanix
out="$PWD/build/screenshots"
program="$PWD/build/linux/src/qt/tolvanix"
cd tests/qt
LANG=C.UTF-8 LC_ALL=C.UTF-8 ./session.sh /usr/bin/python3 -B screenshot.py "$program" "$out"
