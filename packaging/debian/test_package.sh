#!/bin/bash
# The Debian package as a user gets it: installed into a scratch root with
# dpkg (its maintainer scripts run there too, without a chroot, DPKG_ROOT
# set), then its programs, library, headers, pkg-config file and udev rule
# used from that root, and removed again.
#   test_package.sh DEB SAMPLE_IHX VERSION DEBUG_DIR
set -euo pipefail
deb=$1 sample=$2 version=$3 debug_dir=$4

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# An empty dpkg database is all dpkg --root needs.
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers" "$root/fakebin"
: >"$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"

# A udevadm that notes its calls: the scripts must leave udev alone in
# another root and tell it otherwise.
cat >"$root/fakebin/udevadm" <<FAKE
#!/bin/sh
echo "udevadm \$*" >>"$root/udevadm.log"
FAKE
chmod +x "$root/fakebin/udevadm"
export PATH="$root/fakebin:$PATH"

dpkg_root() { dpkg --root="$root" --log=/dev/null --force-depends --force-script-chrootless "$@"; }
dpkg_root -i "$deb"
[[ ! -e $root/udevadm.log ]] || fail "postinst called udevadm in an install into another root: $(cat "$root/udevadm.log")"

zelkar=$root/usr/bin/zelkar
[[ $("$zelkar" --version) == "zelkar $version" ]] || fail "zelkar --version: $("$zelkar" --version)"
[[ $("$root/usr/bin/zelkar-drive" --version) == "zelkar-drive $version" ]] || fail "zelkar-drive --version"
# The library through the programs' RPATH ($ORIGIN/../lib), no
# LD_LIBRARY_PATH.
env -u LD_LIBRARY_PATH "$zelkar" --sim --plain flash "$sample" >"$root/flash.log" 2>&1 ||
    { cat "$root/flash.log"; fail "zelkar --sim flash from the package"; }
grep -q "Flash Write Done" "$root/flash.log" || { cat "$root/flash.log"; fail "no flash write in the output"; }

rule=$root/usr/lib/udev/rules.d/60-zelkar-probe.rules
[[ -f $rule ]] || fail "udev rule not at ${rule#$root}"

# Stripped, each with a debug link to the debug file kept in the build
# folder.
for binary in usr/bin/zelkar usr/bin/zelkar-drive "usr/lib/libzelkar.so.$version"; do
    sections=$(readelf -S --wide "$root/$binary")
    grep -q '\.debug_info' <<<"$sections" && fail "$binary is not stripped"
    grep -q '\.symtab' <<<"$sections" && fail "$binary keeps its symbol table"
    grep -q '\.gnu_debuglink' <<<"$sections" || fail "$binary has no debug link"
    debug_file=$debug_dir/$(basename "$binary").debug
    # Into a variable first: grep -q leaving early would fail the pipe.
    debug_sections=$(readelf -S --wide "$debug_file" 2>/dev/null || true)
    grep -q '\.debug_info' <<<"$debug_sections" || fail "$debug_file holds no debug information"
done

# A host program built against the installed headers and zelkar.pc.
export PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$root/usr/lib/pkgconfig
[[ $(pkg-config --modversion zelkar) == "$version" ]] || fail "zelkar.pc version"
printf '#include <zelkar/zelkar_native.h>\nint main(void) { return AG_Init(0, 0) == 0xFFFFFFFFu; }\n' >"$root/host.c"
# shellcheck disable=SC2046
cc -o "$root/host" "$root/host.c" $(pkg-config --cflags --libs zelkar) || fail "a host program does not build with zelkar.pc"
host_dynamic=$(readelf -d "$root/host")
grep -q 'NEEDED.*\[libzelkar\.so\.1\]' <<<"$host_dynamic" || fail "the host program does not link libzelkar.so.1"

# The scripts outside another root tell udev; then the removal.
env -u DPKG_ROOT "$root/var/lib/dpkg/info/zelkar.postinst" configure
grep -qx "udevadm control --reload-rules" "$root/udevadm.log" || fail "postinst did not reload udev's rules"
rm "$root/udevadm.log"
dpkg_root -r zelkar
[[ ! -e $rule && ! -e $zelkar ]] || fail "dpkg -r left files behind"
[[ ! -e $root/udevadm.log ]] || fail "postrm called udevadm in another root"
echo "debian package: installed, used and removed in a scratch root"
