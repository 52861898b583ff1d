#!/usr/bin/env bash
# Builds what it measures and prints one table of figures: query latency
# beside curl, start-up, memory and idle cost of both programs, size on disk.
set -euo pipefail
cd "$(dirname "$0")/.."
dev/packages.sh
command -v curl >/dev/null || { echo "bench: needs curl (apt-get install curl)" >&2; exit 1; }
cmake --preset linux >/dev/null
cmake --build --preset linux >/dev/null
exec /usr/bin/python3 bench/bench.py "$@"
