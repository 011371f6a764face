#!/bin/bash
# The Debug Adapter Protocol client tests (tests/dap-client) with zelkar.exe
# dap under Wine as the adapter, on the test twin's simulated probe: the same
# tests as on Linux, with Windows paths in the launch arguments and without
# the chip's serial output, which the twin keeps inside the DLL.
#   dap-client-wine.sh WINE ZELKAR_EXE TWIN_DLL SAMPLE_IHX CALL_CHAIN_IHX WATCH_IHX WORK
set -uo pipefail
source "$(dirname "$0")/wine-check.sh"

wine=$1 zelkar=$2 twin=$3 sample=$4 call_chain=$5 watch=$6 work=$7
wine_or_skip "$wine"

client=$(realpath "$(dirname "$0")/../dap-client")
if [[ ! -d $client/node_modules/@vscode/debugadapter-testsupport ]]; then
    reason="the client's packages are not installed (make dap-client-packages)"
    if [[ ${CI:-} == true ]]; then
        echo "FAILED: $reason; under CI=true the Windows tests must run."
        exit 1
    fi
    echo "skipped: $reason"
    exit 77
fi

# The adapter the client starts, with its arguments after these.
mkdir -p "$work"
adapter=$work/zelkar-under-wine
twin_windows=$(realpath "$twin")
cat >"$adapter" <<ADAPTER
#!/bin/bash
exec "$(command -v "$wine")" "$(realpath "$zelkar")" --driver 'Z:${twin_windows//\//\\}' "\$@"
ADAPTER
chmod +x "$adapter"

ZELKAR=$adapter ZELKAR_SAMPLE=$sample ZELKAR_CALL_CHAIN=$call_chain ZELKAR_WATCH=$watch ZELKAR_WINDOWS_PATHS=1 ZELKAR_NO_SERIAL=1 \
    npm --prefix "$client" test
