#!/usr/bin/env bash
# A private desktop session for the tests that need a real X display:
#
#   x11-session.sh COMMAND [ARGS...]
#
# starts Xvfb on a free display, a private D-Bus session bus with the
# accessibility bus (AT-SPI) on it, runs COMMAND with DISPLAY, the xcb
# platform and Qt's accessibility switched on, and stops what it started, by
# process id, whatever the outcome. Exits 77 (ctest's skip) when Xvfb, D-Bus or
# AT-SPI is missing, unless CI=true, where that is a failure.
set -euo pipefail

LAUNCHER=/usr/libexec/at-spi-bus-launcher

missing() {
    if [ "${CI:-}" = "true" ]; then
        echo "x11-session.sh: $1 is missing; under CI=true that is a failure" >&2
        exit 1
    fi
    echo "x11-session.sh: $1 is missing; the X11 tests are skipped" >&2
    exit 77
}

command -v Xvfb >/dev/null || missing "Xvfb (package xvfb)"
command -v xprop >/dev/null || missing "xprop (package x11-utils)"
command -v dbus-run-session >/dev/null || missing "dbus-run-session (package dbus-daemon)"
[ -x "$LAUNCHER" ] || missing "the accessibility bus (package at-spi2-core)"

if [ -z "${X11_SESSION_INNER:-}" ]; then
    # The session bus lives exactly as long as this script.
    exec env X11_SESSION_INNER=1 dbus-run-session -- bash "$0" "$@"
fi

dir="$(mktemp -d "${TMPDIR:-/tmp}/varnel-x11.XXXXXX")"
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    rm -rf "$dir"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to the pipe.
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
pids+=($!)
read -r -t 20 number <"$dir/display" || { cat "$dir/xvfb.log" >&2; echo "x11-session.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"

"$LAUNCHER" --launch-immediately 2>"$dir/atspi.log" &
pids+=($!)

export QT_QPA_PLATFORM=xcb
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
unset X11_SESSION_INNER
"$@"
