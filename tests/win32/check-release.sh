#!/bin/bash
# The release folder and zip as users get them: exactly the expected files;
# each binary stripped, with a .gnu_debuglink to its debug file kept in the
# build folder, and a version resource of the project's version.
#   check-release.sh OBJDUMP WINDRES VERSION RELEASE_ROOT BINARY...
# (an empty BINARY is ignored)
set -euo pipefail

objdump=$1 windres=$2 version=$3 root=$4
shift 4
binaries=()
for binary in "$@"; do [[ -n $binary ]] && binaries+=("$binary"); done
set -- "${binaries[@]}"
folder="$root/Zelkar Drive"
status=0
fail() {
    echo "FAILED: $*"
    status=1
}

expected=$(printf '%s\n' VEDI4.cdb "$@" | sort)
actual=$(ls "$folder" | sort)
[[ $actual == "$expected" ]] || fail "release folder holds [$(echo $actual)], expected [$(echo $expected)]"
zipped=$(unzip -Z1 "$root/ZelkarDrive-$version.zip" | grep -v '/$' | sed 's|^Zelkar Drive/||' | sort)
[[ $zipped == "$expected" ]] || fail "ZelkarDrive-$version.zip holds [$(echo $zipped)]"

IFS=. read -r major minor patch <<<"$version"
for binary in "$@"; do
    sections=$("$objdump" -h "$folder/$binary")
    grep -q ' \.debug_' <<<"$sections" && fail "$binary keeps debug sections"
    grep -q ' \.gnu_debuglink' <<<"$sections" || fail "$binary has no debug link"
    debug_sections=$("$objdump" -h "$root/debug/$binary.debug" || true)
    grep -q ' \.debug_info' <<<"$debug_sections" || fail "$binary.debug holds no debug information"
    resources=$("$windres" -i "$folder/$binary" -O rc 2>/dev/null) || fail "$binary: windres cannot read its resources"
    grep -q "FILEVERSION $major, $minor, $patch, 0" <<<"$resources" || fail "$binary: FILEVERSION is not $version"
    grep -q "VALUE \"ProductVersion\", \"$version\"" <<<"$resources" || fail "$binary: ProductVersion is not $version"
    grep -q "VALUE \"OriginalFilename\", \"$binary\"" <<<"$resources" || fail "$binary: OriginalFilename is not $binary"
done
(( status == 0 )) && echo "release: $* stripped, version $version"
exit $status
