#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds, and runs the Linux program, the
# window, passing the arguments on (Qt's own, such as -style NAME).
# The size command, without a window: build/linux/src/cli/tolvanix-size URL.
set -euo pipefail
cd "$(dirname "$0")/.."

dev/packages.sh
cmake --preset linux >/dev/null
cmake --build --preset linux
program=build/linux/src/qt/tolvanix
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MSG
run.sh: there is no display here (DISPLAY and WAYLAND_DISPLAY are unset), so
nobody can see the window. It runs on a virtual display (xvfb-run) instead,
where it still catches links and sizes them; stop it with Ctrl+C. To see it,
run dev/run.sh from a desktop session, or use the size command:
  build/linux/src/cli/tolvanix-size http://localhost:8080/file.zip
MSG
  # A session bus of its own, which ends with the program.
  exec xvfb-run --auto-servernum dbus-run-session -- "$program" "$@"
fi
exec "$program" "$@"
