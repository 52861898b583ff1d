#!/usr/bin/env bash
# Builds the Windows program and photographs its window under Wine on a
# private X display, after it sized a file on a loopback nginx:
# build/screenshots/win32-96.png, win32-144.png (Wine's LogPixels at 144)
# and win32-96-collapsed.png.
set -euo pipefail
cd "$(dirname "$0")/.."

dev/packages.sh
source dev/wine-env.sh
# The prefix each photograph's private desktop is cloned from; a Wine
# server already running on it is left alone.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  start_wine
  stop_wine
fi
cmake --preset windows-cross >/dev/null
cmake --build --preset windows-cross --target tolvanix tolvanix_e2e_driver

build=build/windows-cross
out=build/screenshots
for dpi in 96 144; do
  extra=()
  [ "$dpi" = 96 ] && extra=(--collapsed "$out/win32-96-collapsed.png")
  /usr/bin/python3 -B tests/win32/e2e/screenshot.py \
    --exe "$build/src/win32/tolvanix.exe" --driver "$build/tests/win32/tolvanix_e2e_driver.exe" \
    --dpi "$dpi" --out "$out/win32-$dpi.png" "${extra[@]}"
done
echo "Screenshots: $out/win32-96.png $out/win32-144.png $out/win32-96-collapsed.png"
