# Sourced: Wine for running the cross-built Windows programs and tests.
# Its services start with stdio on /dev/null, or ctest and ninja wait for
# ever on pipes that Wine's background processes inherit.
export PATH="/usr/lib/wine:$PATH"
export WINEPREFIX="${WINEPREFIX:-$(pwd)/build/windows-cross/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

start_wine() {
  mkdir -p "$WINEPREFIX"
  wine64 wineboot -i </dev/null >/dev/null 2>&1 || true
  # Replace whatever server runs now (wineboot's lingers) by one that stays,
  # so no test run starts its own server on ctest's pipes.
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -w </dev/null >/dev/null 2>&1 || true
  wineserver -p </dev/null >/dev/null 2>&1
  wine64 cmd /c exit </dev/null >/dev/null 2>&1
}

stop_wine() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
}
