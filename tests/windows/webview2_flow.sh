#!/usr/bin/env bash
# Kestrune.exe under Wine against our fake runtime, found through
# WEBVIEW2_BROWSER_EXECUTABLE_FOLDER. The fake writes down what the host did
# and plays the page's part (see webview2_fake_runtime.cpp); this script reads
# its log. Addresses are opened through the interpreter's start, which Wine
# hands to xdg-open, where a stand-in writes them down.
#   webview2_flow.sh Kestrune.exe <fake-runtime folder> page/index.html
# Needs a display (xvfb-run).
set -uo pipefail
program=$(realpath "$1")
runtime=$(realpath "$2")
page=$(realpath "$3")
[ -n "${DISPLAY:-}" ] || { echo "no display: run under xvfb-run"; exit 1; }

work=$(mktemp -d /tmp/krn-webview2.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

winpath() { printf 'Z:%s' "${1//\//\\}"; }

mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s/opened"\n' "$work" > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
export WEBVIEW2_BROWSER_EXECUTABLE_FOLDER
WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=$(winpath "$runtime")
export KRN_FAKE_LOG KRN_FAKE_SCENARIO

timeout 120 wine cmd /c exit >/dev/null 2>&1 || { echo "cannot make a Wine prefix"; exit 1; }

failures=0
fail() { echo "FAIL [$scenario]: $*"; failures=$((failures + 1)); }

# Runs the program in one scenario; sets `log` and `status`.
run() {
  scenario=$1
  log=$work/$scenario.log
  rm -f "$log" "$log.page" "$work/opened"
  KRN_FAKE_SCENARIO=$scenario
  KRN_FAKE_LOG=$(winpath "$log")
  timeout 120 wine "$program" >"$work/$scenario.out" 2>&1
  status=$?
  touch "$log"
}

has() { grep -qxF -- "$1" "$log" || fail "no line '$1'"; }
hasNot() { ! grep -qF -- "$1" "$log" || fail "unexpected '$1': $(grep -F -- "$1" "$log" | head -n1)"; }
# The line number of the first line matching an extended pattern (0: none).
lineOf() { grep -nE -- "$1" "$log" | head -n1 | cut -d: -f1 | sed 's/^$/0/'; }
before() {
  local a b
  a=$(lineOf "$1"); b=$(lineOf "$2")
  { [ "${a:-0}" -gt 0 ] && [ "${b:-0}" -gt 0 ] && [ "$a" -lt "$b" ]; } || fail "'$1' does not come before '$2'"
}

opened() {
  # The interpreter outlives the program: give its start a moment.
  for _ in $(seq 1 50); do
    [ "$(wc -l < "$work/opened" 2>/dev/null || echo 0)" -ge 2 ] && break
    sleep 0.1
  done
  cat "$work/opened" 2>/dev/null
}

# ---- The whole flow ----
run flow
[ "$status" = 0 ] || fail "exit status $status: $(cat "$work/flow.out")"
grep -qE '^environment check=1 runtimeType=1 folder=.*\\Kestrune options=none$' "$log" ||
  fail "the environment is not on the data folder"
has "devtools 0"
has "contextmenus 0"
has "hostobjects 0"
grep -qE '^bounds 0 0 [1-9][0-9]* [1-9][0-9]*$' "$log" || fail "the view was not given the client area"
has "filter https://kestrune.invalid/* 0"
# The bridge's scripts are in place before the one navigation, which goes to
# the private origin (never a string document, whose origin is null).
grep -qE '^script [0-9]+ bridge=1$' "$log" || fail "no bridge script added"
hasNot "after-navigation"
grep -qE '^navigate https://kestrune\.invalid/ scripts=[2-9][0-9]* pending=0$' "$log" ||
  fail "navigation before every script was in place: $(grep '^navigate' "$log")"
[ "$(grep -c '^navigate' "$log")" = 1 ] || fail "more than one navigation"
# The page, from memory, byte for byte.
size=$(stat -c %s "$page")
has "served https://kestrune.invalid/ 200 OK [Content-Type: text/html; charset=utf-8] $size"
cmp -s "$page" "$log.page" || fail "the served bytes are not page/index.html"
has "served https://kestrune.invalid/favicon.ico 404 Not Found [Content-Type: text/plain; charset=utf-8] 0"
# Calls from the panel are answered, at once or later (from another thread);
# calls from any other document are not.
has 'execute (function(b){b&&b.answer(1,true,null)})(window[Symbol.for("krn.bridge")]);'
before '^message .*"id":1,' '^execute .*answer\(1,true,null\)'
grep -qE '^execute .*answer\(2,true,\{"ok":false,' "$log" || fail "the later answer never came"
for id in 3 4 5 6; do hasNot "answer($id,"; done
# Navigations away are cancelled, frames included; the panel's own frame is not.
has "navigation main https://elsewhere.example/page cancel=1"
has "navigation main file:///C:/Windows/System32/calc.exe cancel=1"
has "navigation frame https://ads.example/frame cancel=1"
has "navigation frame https://kestrune.invalid/ cancel=0"
# New windows are never the runtime's own.
has "newwindow https://orvalith.example/?a=1&calc handled=1"
has "newwindow https://orvalith.example/%USERNAME% handled=1"
has "newwindow https://orvalith.example/news handled=1"
has "newwindow javascript:alert(1) handled=1"
has "permission state=2"
# Only fit web addresses reach the browser; one with "&" or "%" never reaches the
# interpreter.
got=$(opened | sort)
want=$(printf '%s\n' "https://elsewhere.example/page" "https://orvalith.example/news" | sort)
if [ -z "$got" ]; then
  fail "nothing was opened at all: does openURL's interpreter start work in this build?"
else
  [ "$got" = "$want" ] || fail "opened:"$'\n'"$got"
fi
# The view follows the window, and is closed with it.
after=$(sed -n '/^resize 800x600$/,$p' "$log" | grep -m1 '^bounds ')
[ -n "$after" ] && [ "$after" != "$(grep -m1 '^bounds ' "$log")" ] || fail "bounds did not follow the resize"
sed -n '/^move 10,20$/,$p' "$log" | grep -qx moved || fail "no position notice after the move"
grep -qx 'focus 0' "$log" || fail "the focus was never moved into the view"
before '^close window$' '^close$'

# ---- Failures once creation has begun: exit status 1, nothing shown ----
run environment-fails
[ "$status" = 1 ] || fail "exit status $status, expected 1"
hasNot "controller"
hasNot "navigate"

run controller-fails
[ "$status" = 1 ] || fail "exit status $status, expected 1"
has "controller 2 parent=window"  # one retry on a new environment
hasNot "navigate"

run controller-fails-once
[ "$status" = 0 ] || fail "exit status $status after a successful retry"
[ "$(grep -c '^environment' "$log")" = 2 ] || fail "the retry did not start a new environment"
grep -qE '^navigate https://kestrune\.invalid/' "$log" || fail "no navigation after the retry"

# ---- The user closes the window while the view is attaching ----
run close-while-attaching
[ "$status" = 0 ] || fail "exit status $status, expected an orderly end (0)"
hasNot "navigate"
hasNot "served"
hasNot "script"

# ---- A reload while the update check is out ----
# Both documents' first call has id 1: the old page's answer is dropped, the
# new page's arrives.
run reload
[ "$status" = 0 ] || fail "exit status $status: $(cat "$work/reload.out")"
has "navigation main https://kestrune.invalid/ cancel=0"
answers=$(grep -cE '^execute .*answer\(1,true,\{"ok":' "$log")
[ "$answers" = 1 ] || fail "$answers answers to call 1, expected the new page's alone"

if ((failures)); then
  for f in "$work"/*.log; do echo "--- $(basename "$f")"; cut -c1-240 "$f"; done
  exit 1
fi
echo "web view flow ok"
