#!/bin/bash
# Installs what the native build, the Windows cross build and all their tests
# need on Debian 12. Run as root. Idempotent: when everything is already there
# it touches nothing and takes about a second.
set -euo pipefail

packages=(
    # native build and tests
    cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libhidapi-dev
    # 8051 tool chain and simulator for the target-side tests
    sdcc sdcc-ucsim python3-intelhex
    # Windows cross build
    g++-mingw-w64-i686-posix binutils-mingw-w64-i686
    # running the Windows programs: Wine, a virtual display, screenshots, fonts
    wine wine32:i386 fonts-wine xvfb xauth imagemagick x11-apps fonts-wqy-microhei locales
)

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
    apt-get install -y -q --no-install-recommends "${packages[@]}"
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
