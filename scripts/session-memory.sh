#!/usr/bin/env bash
# Peak memory of a long zelkar session: a script of `stepi 5` and
# `x data 0 64` pairs on the simulated probe, run for each command count
# given, with the peak resident set size as /usr/bin/time -v reports it.
#   scripts/session-memory.sh [ZELKAR [HEX [COUNT...]]]
# Defaults: build/native/hosttool/zelkar, its sample program, 400 and 40000.
set -euo pipefail

zelkar=${1:-build/native/hosttool/zelkar}
hex=${2:-build/native/hosttool/sample/blinky.ihx}
shift $(( $# < 2 ? $# : 2 ))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(400 40000)

[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 2; }
[ -x "$zelkar" ] || { echo "no zelkar at $zelkar (make native)" >&2; exit 2; }
[ -f "$hex" ] || { echo "no program at $hex" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for count in "${counts[@]}"; do
  script=$work/session-$count.zk
  for ((i = 0; i < count / 2; i++)); do printf 'stepi 5\nx data 0 64\n'; done > "$script"
  /usr/bin/time -v "$zelkar" --sim debug "$hex" -x "$script" > /dev/null 2> "$work/time-$count"
  kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time-$count")
  printf '%6d commands: peak RSS %6d KB\n' "$count" "$kb"
done
