#!/bin/bash
# zelkar.exe under Wine as a user runs it: how it finds the driver (--driver,
# beside the program, a Keil installation's TOOLS.INI), what it says when it
# cannot, and whole flash and debug sessions on the test twin's simulated
# probe, by exit code and the lines that matter.
#   zelkar-exe-test.sh WINE ZELKAR_EXE TWIN_DLL SHIPPED_DLL PROGRAMS WORK
set -uo pipefail
source "$(dirname "$0")/wine-check.sh"

wine=$1 zelkar=$2 twin=$3 shipped=$4 programs=$5 work=$6
wine_or_skip "$wine"

winpath() { local p; p=$(realpath -m "$1"); echo "Z:${p//\//\\}"; }
failures=0
counter=$(winpath "$programs/counter.ihx")
keil_key='HKCU\Software\Keil\Products\C51'

# expect NAME RC 'LINE|LINE...' [stdin text] -- ZELKAR ARGS...: runs zelkar
# and checks its exit code and that each line occurs in its output.
expect() {
    local name=$1 rc=$2 lines=$3 input=$4 program output status line
    shift 5
    program=$1
    shift
    printf '%b' "$input" | timeout 120 "$wine" "$program" "$@" >"$work/output" 2>&1
    status=$?
    output=$(tr -d '\r' <"$work/output")
    local ok=1
    [[ $status == "$rc" ]] || { echo "FAILED $name: exit code $status, expected $rc"; ok=0; }
    IFS='|' read -ra wanted <<<"$lines"
    for line in "${wanted[@]}"; do
        grep -qF -- "$line" <<<"$output" || { echo "FAILED $name: no line with: $line"; ok=0; }
    done
    if ((ok)); then
        echo "ok $name"
    else
        failures=$((failures + 1))
        sed 's/^/    | /' <<<"$output"
    fi
}

rm -rf "$work"
mkdir -p "$work/beside" "$work/keil/C51/BIN"
trap '"$wine" reg delete "$keil_key" /f >/dev/null 2>&1' EXIT
"$wine" reg delete "$keil_key" /f >/dev/null 2>&1

twin_arg=(--driver "$(winpath "$twin")")

# --- Finding the driver, and saying why not -------------------------------
expect "no driver anywhere" 4 "no driver found|ZELKAR.dll beside zelkar.exe" "" -- \
    "$zelkar" --sim flash "$counter"
expect "--driver names a missing file" 4 "does not exist" "" -- \
    "$zelkar" --driver 'Z:\no\such\ZELKAR.dll' flash "$counter"
expect "--driver names a DLL without the exports" 4 "no export AG_Init|no export EnumUv351" "" -- \
    "$zelkar" --driver 'C:\windows\system32\version.dll' flash "$counter"
expect "the shipped driver has no simulated probe" 3 "has no simulated probe|ZELKAR_TWIN.dll" "" -- \
    "$zelkar" --driver "$(winpath "$shipped")" --sim flash "$counter"
expect "the shipped driver finds no probe under Wine" 3 "no probe answered the driver" "" -- \
    "$zelkar" --driver "$(winpath "$shipped")" flash "$counter"
expect "dap without a driver" 4 "no driver found" "" -- "$zelkar" dap

# Beside the program: a copy of zelkar.exe with the twin as its ZELKAR.dll.
cp "$zelkar" "$work/beside/zelkar.exe"
cp "$twin" "$work/beside/ZELKAR.dll"
expect "ZELKAR.dll beside zelkar.exe" 0 "Flash Verify Done" "" -- \
    "$work/beside/zelkar.exe" --sim --plain flash "$counter"

# A Keil installation as Zelkar Drive leaves it, found through the folder
# Keil's setup records.
cp "$twin" "$work/keil/C51/BIN/ZELKAR.dll"
printf '[UV2]\r\nCDB0=UV4\\VEDI4.cdb("QX Custom Data Base")\r\n[C51]\r\nTDRV0=BIN\\MON51.DLL ("Monitor")\r\nTDRV1=BIN\\ZELKAR.dll("ZELKAR")\r\n' \
    >"$work/keil/TOOLS.INI"
"$wine" reg add "$keil_key" /v Path /t REG_SZ /d "$(winpath "$work/keil/C51")\\" /f >/dev/null 2>&1
expect "the driver a Keil installation lists" 0 "Flash Verify Done" "" -- \
    "$zelkar" --sim --plain flash "$counter"
# Listed nowhere in TOOLS.INI: not taken, though the file is there.
printf '[C51]\r\nTDRV0=BIN\\MON51.DLL ("Monitor")\r\n' >"$work/keil/TOOLS.INI"
expect "a Keil installation without the entry" 4 "no driver found|TOOLS.INI" "" -- \
    "$zelkar" --sim flash "$counter"

# --- Sessions on the twin's simulated probe --------------------------------
expect "flash" 0 "Flash Erase Done.|Flash Write Done|Flash Verify Done|Session ended" "" -- \
    "$zelkar" "${twin_arg[@]}" --sim --plain flash "$counter"
expect "a bad HEX file" 1 "zelkar: " "" -- \
    "$zelkar" "${twin_arg[@]}" --sim flash "$(winpath "$0")"
expect "debug: break, go, next, print, bt" 0 \
"Breakpoint 1 at 0x007F in main () at counter.c:10|Breakpoint 1, 0x007F in main () at counter.c:10|(zelkar) next|counter = 4660    (unsigned int, xdata 0x0001)|#0  0x0089 in main () at counter.c:11|Session ended" "" -- \
    "$zelkar" "${twin_arg[@]}" --sim --plain debug "$counter" -c "break main" -c go -c next -c "print counter" -c bt
expect "debug from a piped script" 0 "(zelkar) break bump|Breakpoint 1, 0x0062 in bump () at counter.c:5|counter = 4661" \
    'break bump\ngo\ngo\nprint counter\nquit\n' -- \
    "$zelkar" "${twin_arg[@]}" --sim --plain debug "$counter" -x -
expect "a failing command ends a script with 1" 1 "(zelkar) print no_such_name" "" -- \
    "$zelkar" "${twin_arg[@]}" --sim --plain debug --no-flash "$counter" -c "print no_such_name"
# The driver's refusal of a sixth breakpoint is a message box: read, shown
# as a line and answered. Without a display Wine shows no box at all.
box_line="[警告] 只能设置5个断点，请退出调试状态，删除超出的断点。|"
[[ -n ${DISPLAY:-} ]] || box_line=""
expect "the driver's box on a sixth breakpoint" 1 "${box_line}error: the probe takes at most five breakpoints" "" -- \
    "$zelkar" "${twin_arg[@]}" --sim --plain debug --no-flash "$counter" \
    -c "break 0x10" -c "break 0x11" -c "break 0x12" -c "break 0x13" -c "break 0x14" -c "break 0x15"
expect "a go that never stops is stopped by the timeout" 0 "Still running after 1500 ms: stopped, 0x" "" -- \
    "$zelkar" "${twin_arg[@]}" --sim --plain debug "$counter" --go-timeout 1500 -c go

# --- dap --port: one client over Winsock -----------------------------------
port=$((40000 + RANDOM % 20000))
timeout 60 "$wine" "$zelkar" "${twin_arg[@]}" dap --port "$port" >/dev/null 2>"$work/dap-log" &
server=$!
connected=0
for _ in $(seq 100); do
    if exec 3<>"/dev/tcp/127.0.0.1/$port"; then
        connected=1
        break
    fi 2>/dev/null
    sleep 0.2
done
if ((connected)); then
    frame() { printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }
    frame '{"seq":1,"type":"request","command":"initialize","arguments":{"adapterID":"zelkar"}}' >&3
    frame '{"seq":2,"type":"request","command":"disconnect","arguments":{}}' >&3
    timeout 5 cat <&3 >"$work/dap-replies"
    exec 3<&-
fi
wait "$server"
status=$?
if ((connected)) && ((status == 0)) &&
    grep -q '"command":"initialize".*"success":true\|"success":true.*"command":"initialize"' "$work/dap-replies" &&
    grep -q '"command":"disconnect"' "$work/dap-replies"; then
    echo "ok dap --port"
else
    echo "FAILED dap --port: connected $connected, exit code $status"
    sed 's/^/    | /' "$work/dap-log" "$work/dap-replies" 2>/dev/null
    failures=$((failures + 1))
fi

rm -rf "$work"
echo "$failures failed"
((failures == 0))
