#!/bin/bash
# Starts or stops the Wine prefix of the Windows tests.
#   wine-prefix.sh start PREFIX   persistent wine server, prefix made on first use
#   wine-prefix.sh stop PREFIX    stops that server
# When this machine cannot run Wine it exits 77 (skipped), or 1 under CI=true.
set -euo pipefail
source "$(dirname "$0")/wine-check.sh"

action=$1
export WINEPREFIX=$2
export WINEDEBUG=-all WINEDLLOVERRIDES=winedbg.exe=d LANG=zh_CN.UTF-8

case $action in
start)
    wine_or_skip wine
    mkdir -p "$WINEPREFIX"
    # Wine's helpers inherit the standard streams; left open they keep a test
    # runner waiting for them after every run.
    wineserver -p </dev/null >/dev/null 2>&1
    # No Mono or Gecko: on a display their installers would wait for an answer.
    WINEDLLOVERRIDES="$WINEDLLOVERRIDES;mscoree=d;mshtml=d" wine wineboot </dev/null >/dev/null 2>&1
    if [[ ! -f $WINEPREFIX/.zelkar-prefix-ready ]]; then
        # Undecorated, unmanaged windows: proper frames in screenshots under
        # Xvfb, and no wait for a window manager when a window closes.
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
        if [[ -f /usr/share/wine/fonts/marlett.ttf ]]; then
            cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
        fi
        # d: is where the driver keeps its error log: a folder of our own.
        mkdir -p "$WINEPREFIX/drive_d"
        ln -sfn ../drive_d "$WINEPREFIX/dosdevices/d:"
        touch "$WINEPREFIX/.zelkar-prefix-ready"
    fi
    ;;
stop)
    if [[ -d $WINEPREFIX ]]; then
        wineserver -k </dev/null >/dev/null 2>&1 || true
    fi
    ;;
*)
    echo "usage: $0 start|stop PREFIX" >&2
    exit 2
    ;;
esac
