#!/usr/bin/env bash
# Runs a command on a private X display (Xvfb) and a private D-Bus session
# bus, and stops both afterwards, whatever the command did.
#   tests/qt/session.sh COMMAND [ARG...]
# TOLVANIX_XVFB_DPI sets the display's resolution (default 96).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d /tmp/tolvanix-session.XXXXXX)"
xvfb_pid=""

stop() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 143' TERM INT HUP

# -displayfd: Xvfb takes a free display number and writes it once it is ready.
# -noreset: the server stays as it is when its last client leaves; a reset
# between two tests' programs can turn the next one's connection away.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi "${TOLVANIX_XVFB_DPI:-96}" -nolisten tcp -noreset \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  echo "session.sh: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(tr -d '\n' <"$work/display")"
unset WAYLAND_DISPLAY XAUTHORITY

dbus-run-session --config-file="$here/session-bus.conf" -- "$@"
