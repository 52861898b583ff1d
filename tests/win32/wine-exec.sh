#!/bin/sh
# Runs the Windows program named by TOLVANIX_WINE_EXE under Wine with the
# given arguments: lets the Linux tests of a command drive its .exe.
exec "${TOLVANIX_WINE:-wine64}" "$TOLVANIX_WINE_EXE" "$@"
