#!/bin/bash
# A Windows program's --version under Wine prints "NAME VERSION" on its
# standard output (a window program writes to the output it was given).
#   check-version-option.sh WINE PROGRAM "NAME VERSION"
set -uo pipefail
source "$(dirname "$0")/wine-check.sh"

wine=$1 program=$2 expected=$3
wine_or_skip "$wine"
output=$("$wine" "$program" --version | tr -d '\r')
if [[ $output != "$expected" ]]; then
    echo "FAILED: $(basename "$program") --version printed [$output], expected [$expected]"
    exit 1
fi
echo "$output"
