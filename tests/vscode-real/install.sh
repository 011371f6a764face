#!/bin/bash
# Installs the packages package-lock.json pins (code-server, puppeteer-core)
# into tests/vscode-real/node_modules, offline apart from the npm registry:
#   install.sh [install]   npm ci from the lock (install: npm install, which
#                          writes the lock anew after package.json changed)
# Each variable mends one failure of code-server's install scripts here.
set -euo pipefail
cd "$(dirname "$0")"
for tool in rg chromium; do
    command -v "$tool" >/dev/null || { echo "vscode-real: $tool is missing (make deps installs it)" >&2; exit 1; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# @vscode/ripgrep's postinstall looks for its download in TMPDIR's cache
# before it fetches one from outside: Debian's rg stands in for it.
cache=$scratch/vscode-ripgrep-cache-1.15.11
mkdir -p "$cache"
cp "$(command -v rg)" "$scratch/rg"
tar -C "$scratch" -czf "$cache/ripgrep-v13.0.0-10-x86_64-unknown-linux-musl.tar.gz" rg

# unsafe_perm: code-server's postinstall refuses to run as root otherwise;
# yes: node-pty's build runs `npx node-gyp`, which would wait for a yes.
# argon2's prebuilt download fails and it builds from source by itself.
export TMPDIR=$scratch npm_config_unsafe_perm=true npm_config_yes=true PUPPETEER_SKIP_DOWNLOAD=1
if [[ ${1:-} == install ]]; then
    npm install --no-audit --no-fund
else
    npm ci --no-audit --no-fund
fi
