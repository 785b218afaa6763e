#!/bin/sh
# Runs the Windows launcher tests under Wine in a prefix of their own, with the
# recorder installed at a path that holds a blank, and ends that prefix's
# wineserver whatever happens (a "cmd /k" console stays at its prompt).
#   launcher_wine.sh launch_win32_tests.exe launch_recorder.exe
set -eu
tests=$1
recorder=$2

# A shown console needs a display.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a "$0" "$@"
fi

export WINEDEBUG=-all
WINEPREFIX=$(mktemp -d /tmp/krn-wine-launch.XXXXXX)
export WINEPREFIX
work=$(mktemp -d /tmp/krn-launch-work.XXXXXX)
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX" "$work"' EXIT

mkdir "$work/with blank"
cp "$recorder" "$work/with blank/recorder.exe"
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
KRN_WORK=$(winpath "$work/with blank")
export KRN_WORK

timeout 240 wine "$tests"
