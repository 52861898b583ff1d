#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds, and runs tolvanix-size with the
# given arguments (try: dev/run.sh http://localhost:8080/file.zip).
set -euo pipefail
cd "$(dirname "$0")/.."

dev/packages.sh
cmake --preset linux >/dev/null
cmake --build --preset linux
exec build/linux/src/cli/tolvanix-size "$@"
