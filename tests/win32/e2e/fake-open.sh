#!/bin/sh
# Stands in for the desktop's browser and mail program: notes where it was
# started and what it was asked to open.
echo "$PWD|$*" >> "$TOLVANIX_OPENED_LOG"
