#!/bin/bash
# Checks zelkar.exe as a user's machine will run it: a 32-bit console
# program that imports nothing but Windows system libraries (a MinGW
# run-time DLL would be missing there).
#   check-exe.sh OBJDUMP EXE
set -euo pipefail

objdump=$1
exe=$2
headers=$("$objdump" -p "$exe")
status=0

fail() {
    echo "FAILED: $*"
    status=1
}

grep -q 'file format pei-i386' <<<"$headers" || fail "not a PE32 i386 file"
grep -Eq '^Subsystem[[:space:]]+0+3[[:space:]]' <<<"$headers" || fail "not a console program (subsystem 3)"
system_dlls='^(kernel32|user32|gdi32|advapi32|msvcrt|ntdll|shell32|ole32|ws2_32|api-ms-win-[a-z0-9-]+)\.dll$'
imports=$(awk '/DLL Name:/ {print tolower($3)}' <<<"$headers")
while read -r name; do
    [[ -z $name ]] && continue
    [[ $name =~ $system_dlls ]] || fail "imports $name, which is not a Windows system library"
done <<<"$imports"

if ((status == 0)); then
    echo "$(basename "$exe"): PE32 i386 console program, imports: $(echo $imports)"
fi
exit $status
