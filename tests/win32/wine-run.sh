#!/bin/bash
# Runs a Windows test program under Wine (the cross build's emulator).
#   wine-run.sh WINE PROGRAM [ARGS...]
# Exits 77 (skipped) when this machine cannot run Wine at all, e.g. on a
# kernel without 32-bit program support; anything else is the program's own
# exit code (a crash gives 5).
set -uo pipefail

wine=$1
shift
if ! "$wine" --version >/dev/null 2>&1; then
    echo "skipped: wine cannot run here: $("$wine" --version 2>&1 | tail -n 1)"
    exit 77
fi
exec "$wine" "$@"
