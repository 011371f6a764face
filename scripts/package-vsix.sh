#!/bin/bash
# The VS Code extension for one platform, with the zelkar program inside it:
#   package-vsix.sh TARGET VERSION OUT.vsix [PATH-IN-EXTENSION=FILE ...]
# e.g. linux-x64 1.0.0 out.vsix bin/zelkar=... lib/libzelkar.so.1=...
# The extension is laid out in a scratch folder (the source folder keeps no
# binaries) and packed by the vsce that editors/vscode's lock file pins.
set -euo pipefail
target=$1 version=$2 out=$3
shift 3
source_dir=$(cd "$(dirname "$0")/../editors/vscode" && pwd)
vsce=$source_dir/node_modules/.bin/vsce
[[ -x $vsce ]] || { echo "package-vsix: run npm ci in editors/vscode first" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$source_dir"/{package.json,extension.js,README.md,LICENSE.txt,.vscodeignore} "$stage"/
for entry in "$@"; do
    install -D "${entry#*=}" "$stage/${entry%%=*}"
done
# The project's version, not the one in the source folder's package.json.
(cd "$stage" && node -e 'const fs = require("fs"); const p = JSON.parse(fs.readFileSync("package.json"));
         p.version = process.argv[1]; fs.writeFileSync("package.json", JSON.stringify(p, null, 2) + "\n");' "$version")
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
(cd "$stage" && "$vsce" package --no-dependencies --allow-missing-repository --target "$target" --out "$out")
