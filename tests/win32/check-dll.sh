#!/bin/bash
# Checks ZELKAR.dll as the IDE will see it: a 32-bit PE DLL that exports
# exactly the twelve driver functions, undecorated, and imports nothing but
# Windows system libraries (a MinGW run-time DLL would be missing on the
# user's machine).
#   check-dll.sh OBJDUMP DLL
set -euo pipefail

objdump=$1
dll=$2
headers=$("$objdump" -p "$dll")
status=0

fail() {
    echo "FAILED: $*"
    status=1
}

grep -q 'file format pei-i386' <<<"$headers" || fail "not a PE32 i386 file"
grep -Eq '^Magic[[:space:]]+010b' <<<"$headers" || fail "optional header is not PE32 (magic 010b)"
characteristics=$(awk '/^Characteristics/ {print $2; exit}' <<<"$headers")
(( (characteristics & 0x2000) != 0 )) || fail "characteristics $characteristics lack the DLL flag"

# Export names: the lines after "[Ordinal/Name Pointer] Table" up to the next
# blank line, each "[ n] Name".
exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ {inside = 1; next}
               inside && NF == 0 {inside = 0}
               inside {print $NF}' <<<"$headers" | sort)
expected=$(printf '%s\n' AG_AllReg AG_BpInfo AG_BreakFunc AG_GoStep AG_HistFunc AG_Init AG_MemAcc \
    AG_MemAtt AG_RegAcc AG_Serial DllUv3Cap EnumUv351 | sort)
if [[ $exports != "$expected" ]]; then
    fail "exports differ from the twelve driver functions:"
    diff <(echo "$expected") <(echo "$exports") | sed 's/^/    /' || true
fi

system_dlls='^(kernel32|user32|gdi32|advapi32|setupapi|hid|msvcrt|ntdll|shell32|ole32|oleaut32|comctl32|comdlg32|shlwapi|version|ws2_32|winmm|imm32|uxtheme|cfgmgr32|bcrypt|api-ms-win-[a-z0-9-]+)\.dll$'
imports=$(awk '/DLL Name:/ {print tolower($3)}' <<<"$headers")
[[ -n $imports ]] || fail "no imports found"
while read -r name; do
    [[ -z $name ]] && continue
    [[ $name =~ $system_dlls ]] || fail "imports $name, which is not a Windows system library"
done <<<"$imports"

if (( status == 0 )); then
    echo "$(basename "$dll"): PE32 i386 DLL, 12 exports, imports: $(echo $imports)"
fi
exit $status
