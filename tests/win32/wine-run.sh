#!/bin/bash
# Runs a Windows test program under Wine (the cross build's emulator).
#   wine-run.sh WINE PROGRAM [ARGS...]
# When this machine cannot run Wine it exits 77 (skipped), or 1 under CI=true;
# anything else is the program's own exit code (a crash gives 5).
set -uo pipefail

source "$(dirname "$0")/wine-check.sh"

wine=$1
shift
wine_or_skip "$wine"
exec "$wine" "$@"
