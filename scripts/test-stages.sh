#!/bin/bash
# make test's stages, in order:
#   test-stages.sh STAGES_DIR STAGE...
# The first two, the fast checks and the builds, fail at once; every later
# stage runs whatever the ones before it did. The npm packages the later
# stages need (code-server's, the extension's packaging tools, the protocol
# client's) are installed beside the first two: mostly a download, it waits
# on the network while they use the cores. Each stage's start time is
# printed, so a slow stage shows in CI's log; its output is kept in
# STAGES_DIR/STAGE.log, and at the end the stages that failed are named with
# their failure lines, where a log's tail shows them.
# MAKE is the make that runs each stage (make's own, from the Makefile);
# MAKE_ARGS are passed to every stage.
set -uo pipefail

stages_dir=$1
shift
make_cmd=${MAKE:-make}
read -r -a make_args <<<"${MAKE_ARGS:-}"

stage_start() { echo "== $(date +%T) $1"; }

rm -rf "$stages_dir" && mkdir -p "$stages_dir"

# The stages that need them install them themselves when this did not finish.
packages_log=$stages_dir/npm-packages.log
"$make_cmd" --no-print-directory vscode-real-packages extension-packages dap-client-packages >"$packages_log" 2>&1 &
packages=$!

stage_start check
if ! "$make_cmd" check || { stage_start "native win32" && ! "$make_cmd" native win32; }; then
    wait "$packages"
    exit 1
fi

if ! wait "$packages"; then
    echo "== the npm packages did not install beside the builds ($packages_log):"
    tail -n 20 "$packages_log"
fi

for stage in "$@"; do
    stage_start "$stage"
    { "$make_cmd" "$stage" "${make_args[@]}" || echo "$stage" >>"$stages_dir/failed"; } 2>&1 |
        tee "$stages_dir/$stage.log"
done
stage_start end

[[ -f $stages_dir/failed ]] || exit 0
while read -r stage; do
    echo "== $stage failed ($stages_dir/$stage.log); what it said of its failures:"
    grep -E 'FAILED|Failed|failed|Error|error:|not ok|ERROR' "$stages_dir/$stage.log" | tail -n 30
done <"$stages_dir/failed"
echo "make test: failed: $(tr '\n' ' ' <"$stages_dir/failed")"
exit 1
