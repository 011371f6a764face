#!/bin/bash
# Installs what the native build, the Windows cross build and all their tests
# need on Debian 12. Run as root. Idempotent: when everything is already there
# it touches nothing and takes about a second.
set -euo pipefail

packages=(
    # native build and tests
    cmake ninja-build g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libhidapi-dev
    # the host tool: argument parsing, line editing with history
    libcli11-dev libedit-dev
    # the debug adapter's JSON messages
    nlohmann-json3-dev
    # the fuzzers: clang 14 with libFuzzer and the sanitizer runtimes
    clang-14 libclang-rt-14-dev
    # the sanitizer trees' linker
    lld
    # the Debian package (CPack, dpkg-shlibdeps) and its check
    dpkg-dev lintian
    # the first stage of make test: formatting and static checks
    clang-format-14 clang-tidy-14
    # 8051 tool chain and simulator for the target-side tests
    sdcc sdcc-ucsim python3-intelhex
    # Windows cross build
    g++-mingw-w64-i686-posix binutils-mingw-w64-i686
    # running the Windows programs: Wine, a virtual display, screenshots, fonts
    wine wine32:i386 fonts-wine xvfb xauth imagemagick x11-apps fonts-wqy-microhei locales
    # the real VS Code stage: the browser, the search tool code-server bundles
    # (its download is replaced by this one), its native modules' headers
    chromium ripgrep libkrb5-dev libx11-dev libxkbfile-dev libsecret-1-dev
)

# dpkg without a sync after every file it writes: several times faster on a
# fresh machine's disk, and an install that a crash cut short is run again.
apt_install=(apt-get install -y -q --no-install-recommends -o Dpkg::Options::=--force-unsafe-io)

missing=()
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    missing=("${packages[@]}")
else
    # One query for all: a package dpkg does not know is reported on stderr
    # and is missing from the answer, so count the installed ones.
    installed=$(dpkg-query -W -f='${db:Status-Status}\n' "${packages[@]}" 2>/dev/null | grep -cx installed || true)
    (( installed == ${#packages[@]} )) || missing=("${packages[@]}")
fi

if (( ${#missing[@]} > 0 )); then
    if (( EUID != 0 )); then
        echo "install-deps: packages are missing; run this script as root" >&2
        exit 1
    fi
    echo "install-deps: installing the build and test packages"
    export DEBIAN_FRONTEND=noninteractive
    dpkg --add-architecture i386
    apt-get update -q
    "${apt_install[@]}" "${packages[@]}"
fi

# The Wine tests run with Chinese texts in a Chinese locale.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
    if (( EUID != 0 )); then
        echo "install-deps: locale zh_CN.UTF-8 missing; run this script as root" >&2
        exit 1
    fi
    echo "install-deps: generating locale zh_CN.UTF-8"
    localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi

# --- 32-bit Windows programs on a kernel that cannot run 32-bit code -------
# Some kernels boot with their 32-bit emulation off, and 32-bit Wine cannot
# start there. qemu-user then runs the i386 programs, registered with
# binfmt_misc. bookworm's own qemu 7.2 takes about a minute per start (it
# mishandles MAP_FIXED_NOREPLACE), so the one from bookworm-backports is used.
# Without root a developer's machine goes on without it: the Wine tests then
# say they cannot start (and fail under CI=true).
root_or_skip() {
    (( EUID == 0 )) && return 0
    echo "install-deps: $1; run this script as root to run the Windows tests" >&2
    return 1
}

backports_qemu_installed() {
    local version
    version=$(dpkg-query -W -f='${db:Status-Status} ${Version}\n' qemu-user-static 2>/dev/null || true)
    [[ $version == installed* && $version == *bpo* ]]
}

setup_32bit_emulation() {
    local backports_list debian_sources entry binfmt
    backports_list=/etc/apt/sources.list.d/bookworm-backports.sources
    debian_sources=/etc/apt/sources.list.d/debian.sources

    # The backports entry is the system's own bookworm entry (same mirror and
    # keyring) with its suite renamed, so no host name is written here.
    if [[ ! -f $backports_list && -f $debian_sources ]]; then
        root_or_skip "the bookworm-backports suite is not configured" || return 0
        entry=$(awk 'BEGIN{RS="";ORS="\n"} /Suites:[^\n]*bookworm([ \n]|$)/ && !/security/ {
                     sub(/Suites:[^\n]*/,"Suites: bookworm-backports"); print; exit}' "$debian_sources")
        if [[ -z $entry ]]; then
            echo "install-deps: no bookworm entry in $debian_sources to derive backports from" >&2
            return 1
        fi
        echo "install-deps: adding the bookworm-backports suite"
        printf '%s\n' "$entry" > "$backports_list"
        apt-get update -q
    fi

    if ! backports_qemu_installed; then
        root_or_skip "qemu-user-static from bookworm-backports is missing" || return 0
        echo "install-deps: installing qemu-user-static from bookworm-backports"
        export DEBIAN_FRONTEND=noninteractive
        "${apt_install[@]}" -t bookworm-backports qemu-user-static
    fi
    # The 64-bit Wine: wineserver then runs natively rather than under qemu.
    if [[ $(dpkg-query -W -f='${db:Status-Status}' wine64 2>/dev/null || true) != installed ]]; then
        root_or_skip "wine64 is missing" || return 0
        export DEBIAN_FRONTEND=noninteractive
        "${apt_install[@]}" wine64
    fi

    binfmt=/proc/sys/fs/binfmt_misc
    if [[ -e $binfmt/qemu-i386 ]] || ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
        root_or_skip "32-bit programs need a qemu-i386 binfmt_misc entry" || return 0
        [[ -e $binfmt/register ]] || mount -t binfmt_misc binfmt_misc "$binfmt"
        # Flag F opens the interpreter at registration, so an entry made before
        # this qemu was installed would keep running the old one: register anew.
        [[ -e $binfmt/qemu-i386 ]] && echo -1 > "$binfmt/qemu-i386"
        echo ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
            > "$binfmt/register"
    fi
}
setup_32bit_emulation

# Node.js and npm for the editor extension's package (and its tests): the
# machine's own when there is one, else Debian's.
if ! command -v npm >/dev/null 2>&1; then
    if (( EUID == 0 )); then
        echo "install-deps: installing Debian's nodejs and npm"
        DEBIAN_FRONTEND=noninteractive "${apt_install[@]}" nodejs npm
    else
        echo "install-deps: npm is missing; run this script as root" >&2
    fi
fi
