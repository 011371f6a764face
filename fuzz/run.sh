#!/bin/bash
# Runs each fuzzer for a while on a scratch copy of its seed corpus and says,
# per fuzzer, how many inputs it ran and the coverage it reached. Fails when
# any fuzzer found a crash, a leak, undefined behaviour or a hang; the input
# is kept beside its log.
#
#   fuzz/run.sh BUILD_DIR SECONDS FUZZER...
#
# The repository's corpus is only read: new inputs go to
# BUILD_DIR/runs/FUZZER/corpus, which each run starts afresh.
set -uo pipefail

if (( $# < 3 )); then
    echo "usage: $0 BUILD_DIR SECONDS FUZZER..." >&2
    exit 2
fi
build=$1
seconds=$2
shift 2
source_dir=$(cd "$(dirname "$0")" && pwd)

# Longest input each fuzzer may make: an option string is short, a HEX file,
# a cdb or map, a whole session of probe answers (65 bytes each) or a large
# TOOLS.INI installed into is not.
max_len() {
    case $1 in
        option_string_fuzzer) echo 256 ;;
        intel_hex_fuzzer) echo 8192 ;;
        debug_info_fuzzer) echo 24576 ;;
        hostile_probe_fuzzer) echo 16384 ;;
        drive_install_fuzzer) echo 12288 ;;
        # the expression parser's own length limit and a command around it
        zelkar_command_fuzzer) echo 16448 ;;
        *) echo 4096 ;;
    esac
}

# UBSan findings already abort (-fno-sanitize-recover); show where they are.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

# One fuzzer: its exit status lands in $run/status.
run_one() {
    local fuzzer=$1 binary=$build/fuzz/$1 run=$build/runs/$1
    # A hang is an input that runs for 25 s; every input takes milliseconds.
    "$binary" -max_total_time="$seconds" -print_final_stats=1 -timeout=25 \
        -max_len="$(max_len "$fuzzer")" -artifact_prefix="$run/" "$run/corpus" >"$run/fuzz.log" 2>&1
    echo $? >"$run/status"
}

# Each fuzzer is one process: FUZZ_JOBS of them run side by side (one per
# core), so the whole run takes the time of a few, not of all.
jobs=${FUZZ_JOBS:-2}
running=0
for fuzzer in "$@"; do
    run=$build/runs/$fuzzer
    rm -rf "$run"
    mkdir -p "$run/corpus"
    cp "$source_dir/corpus/$fuzzer/"* "$run/corpus/"
    echo "fuzz: $fuzzer for ${seconds}s (log: $run/fuzz.log)"
    if (( running >= jobs )); then
        wait -n
        running=$((running - 1))
    fi
    run_one "$fuzzer" &
    running=$((running + 1))
done
wait

summary=()
failed=0
for fuzzer in "$@"; do
    binary=$build/fuzz/$fuzzer
    run=$build/runs/$fuzzer
    log=$run/fuzz.log
    status=$(cat "$run/status" 2>/dev/null || echo 1)

    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    last=$(grep -E '^#[0-9]+.* cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    if (( status == 0 )); then
        result=clean
    else
        result="FAILED (exit $status)"
        failed=1
        echo "fuzz: $fuzzer failed; the end of its log:"
        grep -v '^"' "$log" | tail -n 40
        for artifact in "$run"/crash-* "$run"/leak-* "$run"/timeout-* "$run"/oom-* "$run"/slow-unit-*; do
            [[ -e $artifact ]] || continue
            echo "fuzz: reproduce with: $binary $artifact"
        done
    fi
    summary+=("$(printf '%-24s executions %-10s cov %-6s ft %-7s %s' "$fuzzer" "${executions:-?}" "${cov:-?}" "${ft:-?}" "$result")")
done

echo "fuzz: ${seconds}s per fuzzer, ${jobs} at a time"
printf '  %s\n' "${summary[@]}"
exit $failed
