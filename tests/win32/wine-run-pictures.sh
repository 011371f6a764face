#!/bin/bash
# Runs a Windows test program that saves BMP pictures, then turns each
# picture into a PNG beside it.
#   wine-run-pictures.sh PICTURES WINE PROGRAM [ARGS...]
set -uo pipefail

pictures=$1
shift
bash "$(dirname "$0")/wine-run.sh" "$@"
status=$?
for bmp in "$pictures"/*.bmp; do
    [[ -e $bmp ]] || continue
    /usr/bin/convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
done
exit $status
