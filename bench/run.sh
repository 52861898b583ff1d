#!/usr/bin/env bash
# Builds what it measures and prints one table of figures: query latency
# beside curl, start-up, memory and idle cost of both programs beside the
# smallest window of each toolkit, a list of addresses beside curl run four
# at a time, a batch of 10,000 beside curl run 32 at a time, and size on
# disk. Figures only: nothing here passes or fails.
# Options go to bench.py (--runs, --starts, --idle, --many-runs, --batch-runs,
# --baseline-size-command, --only).
set -euo pipefail
cd "$(dirname "$0")/.."

# Only the desktop and sizes sections measure the Windows programs: without
# them, neither the cross build nor Wine is needed.
windows=yes
only=()
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case "${args[i]}" in
    --only) only+=("${args[i + 1]:-}"); i=$((i + 1)) ;;
    --only=*) only+=("${args[i]#--only=}") ;;
  esac
done
if [ ${#only[@]} -gt 0 ]; then
  windows=no
  for section in "${only[@]}"; do
    case "$section" in desktop|sizes) windows=yes ;; esac
  done
fi

dev/packages.sh
extras=()
for p in curl python3-xlib time valgrind; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || extras+=("$p")
done
if [ ${#extras[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${extras[@]}" >/dev/null
fi

cmake --preset linux >/dev/null
cmake --build --preset linux >/dev/null
if [ "$windows" = yes ]; then
  source dev/wine-env.sh
  trap stop_wine EXIT
  start_wine
  cmake --preset windows-cross >/dev/null
  cmake --build --preset windows-cross >/dev/null
fi
/usr/bin/python3 bench/bench.py "$@"
