# Sourced by the Wine test scripts. wine_or_skip WINE: returns when Wine can
# run here; otherwise says why and exits 77 (skipped) on a developer's
# machine, or 1 (failed) under CI=true, where the Windows tests must run.
wine_or_skip() {
    local wine=$1 reason
    if reason=$("$wine" --version 2>&1); then
        return 0
    fi
    reason=$(tail -n 1 <<<"$reason")
    if [[ ${CI:-} == true ]]; then
        echo "FAILED: Wine cannot run here ($reason); under CI=true the Windows tests must run." \
             "scripts/install-deps.sh (as root) sets up 32-bit Wine."
        exit 1
    fi
    echo "skipped: Wine cannot run here ($reason); run scripts/install-deps.sh as root to set it up"
    exit 77
}
