#!/usr/bin/env bash
# The Windows tests under Wine: the unit tests (shared code and the Windows seam), the whole
# start-up of formiqa.exe over the pipe against a stand-in browser, the start without a browser,
# and the setup program's install and uninstall. Usage: windows/run-tests.sh <build-windows folder>
set -uo pipefail
build=$(cd "${1:-build-windows}" && pwd)
wine=/usr/lib/wine/wine64
export WINEPREFIX=${FORMIQA_WINE_PREFIX:-$HOME/.cache/formiqa-wine}
# Quiet, no offer to install Wine's .NET and HTML engines, and Unix text taken as UTF-8.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
shards=${WINDOWS_TEST_SHARDS:-8}
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

windowsPath() { printf 'Z:%s' "${1//\//\\}"; }
pass() { echo "ok   $1"; }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
check() { if eval "$2"; then pass "$1"; else fail "$1"; fi; }

# Wine's own server for this prefix ends what an earlier, interrupted run left behind.
/usr/lib/wine/wineserver -k 2>/dev/null
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Making the Wine prefix $WINEPREFIX (once)"
  "$wine" wineboot -i >/dev/null 2>&1
  timeout 120 /usr/lib/wine/wineserver -w
fi

# --- The program itself: a GUI program (no console window), one file needing only Windows's own
# libraries, with its version information.
objdump=x86_64-w64-mingw32-objdump
check "formiqa.exe is a GUI program" '$objdump -p "$build/formiqa.exe" | grep "Subsystem.*(Windows GUI)" >/dev/null'
check "formiqa.exe needs no DLL beside it" \
  '! $objdump -p "$build/formiqa.exe" | grep "DLL Name" | grep -viqE "(advapi32|crypt32|kernel32|msvcrt|ole32|shell32|user32)\.dll"'
check "formiqa.exe carries its product name and version" \
  'strings -el "$build/formiqa.exe" | grep -qx Formiqa && strings -el "$build/formiqa.exe" | grep -qx 3.2.4'

# --- Unit tests, spread over shards that run side by side (most cases wait on the clock). They run
# in their build folder, where the test files' own paths (fixtures beside them) are relative to.
for ((i = 0; i < shards; i++)); do
  (cd "$build/windows" && GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i "$wine" formiqa_unit_tests.exe \
    > "$work/unit-$i.log" 2>&1) &
  pids[i]=$!
done
for ((i = 0; i < shards; i++)); do
  if wait "${pids[i]}"; then
    pass "unit tests, shard $i: $(grep -o '[0-9]* tests\?\.' "$work/unit-$i.log" | tail -1)"
  else
    fail "unit tests, shard $i"
    grep -E '^\[  FAILED|Failure|Which is|Expected|Value of|Actual' "$work/unit-$i.log" | head -40
  fi
done

# --- The whole start-up over the pipe, with the data folder below a Bengali name.
data="$work/রহিম/Formiqa"
mkdir -p "$data"
FORMIQA_BROWSER=$(windowsPath "$build/windows/standin_browser.exe") FORMIQA_DATA_DIR=$(windowsPath "$data") \
  STANDIN_REPORT=$(windowsPath "$work/standin.txt") timeout 60 "$wine" "$build/formiqa.exe" >/dev/null 2>&1
code=$?
check "formiqa.exe with the stand-in browser exits 0 (it exited $code)" '[ $code = 0 ]'
check "the browser got the pipe as --remote-debugging-io-pipes" \
  'grep -q -- "--remote-debugging-pipe" "$work/standin.txt" && grep -q -- "--remote-debugging-io-pipes=" "$work/standin.txt"'
check "the browser also got the pipe as descriptors 3 and 4" 'grep -qx "descriptors 3 and 4: the pipe" "$work/standin.txt"'
check "the home page came through Fetch.fulfillRequest" 'grep -qx "home page: 200 html" "$work/standin.txt"'
check "a page command was answered" 'grep -qx "boot answer: ok" "$work/standin.txt"'
check "the log is in the data folder, says the home page is shown and has its end line" \
  'grep -q "the home page is shown" "$data/app.log" && grep -q "=== Formiqa end: the browser has closed ===" "$data/app.log"'
[ $failures = 0 ] || { echo "--- the stand-in's record:"; cat "$work/standin.txt"; echo "--- app.log:"; cat "$data/app.log"; }

# --- The browser ends with formiqa.exe, however it ends (the job object).
STANDIN_STAY=1 FORMIQA_BROWSER=$(windowsPath "$build/windows/standin_browser.exe") \
  FORMIQA_DATA_DIR=$(windowsPath "$work/killed") STANDIN_REPORT=$(windowsPath "$work/stay.txt") \
  "$wine" "$build/formiqa.exe" >/dev/null 2>&1 &
formiqa=$!
for ((i = 0; i < 300; i++)); do grep -q "boot answer" "$work/stay.txt" 2>/dev/null && break; sleep 0.1; done
browserRunning() { pgrep -f "standin_browser\.exe.*$(basename "$work")" >/dev/null; }
check "the stand-in browser runs with formiqa.exe" browserRunning
kill -KILL $formiqa
wait $formiqa 2>/dev/null
for ((i = 0; i < 100; i++)); do browserRunning || break; sleep 0.1; done
check "and ends when formiqa.exe is killed" '! browserRunning'
pkill -KILL -f "standin_browser\.exe.*$(basename "$work")"

# --- What Edge on a clerk's PC may do, played by the stand-in (STANDIN_MODE): formiqa.exe on a data
# folder named after the mode, the stand-in's record in <mode>.txt.
standin=$(windowsPath "$build/windows/standin_browser.exe")
withStandin() {
  STANDIN_MODE=$1 FORMIQA_BROWSER=$standin FORMIQA_DATA_DIR=$(windowsPath "$work/$1") \
    STANDIN_REPORT=$(windowsPath "$work/$1.txt") timeout 60 "$wine" "$build/formiqa.exe" >/dev/null 2>&1
}
withStandin relaunch; code=$?
check "Edge is told not to relaunch itself (--edge-skip-compat-layer-relaunch)" \
  'grep -q -- "--edge-skip-compat-layer-relaunch" "$work/relaunch.txt"'
check "a browser that relaunched itself without the pipe is started once more, and works (exit $code)" \
  '[ $code = 0 ] && grep -qx "relaunched itself without the pipe" "$work/relaunch.txt" && grep -qx "boot answer: ok" "$work/relaunch.txt"'
check "its copy without the pipe was ended first" 'grep -qx "the copy still runs: no" "$work/relaunch.txt"'

started=$SECONDS
withStandin silent; code=$?
check "a browser that never answers: started twice, then formiqa.exe exits 1 (exit $code, after $((SECONDS - started)) s)" \
  '[ $code = 1 ] && [ "$(grep -c "^command line:" "$work/silent.txt")" = 2 ]'
check "and the log says it did not answer and what the administrator must allow" \
  'grep -q "did not answer Formiqa within .*RemoteDebuggingAllowed" "$work/silent/app.log"'

withStandin two-pages; code=$?
check "with a page of Edge's own shown first, formiqa.exe drives the app window (exit $code)" \
  '[ $code = 0 ] && grep -qx "attached to: the app window" "$work/two-pages.txt" && grep -qx "boot answer: ok" "$work/two-pages.txt"'

# --- A second start on the same data folder (written in other letters) while the first runs.
STANDIN_STAY=1 FORMIQA_BROWSER=$standin FORMIQA_DATA_DIR=$(windowsPath "$work/open") \
  STANDIN_REPORT=$(windowsPath "$work/open.txt") "$wine" "$build/formiqa.exe" >/dev/null 2>&1 &
first=$!
for ((i = 0; i < 300; i++)); do grep -q "boot answer" "$work/open.txt" 2>/dev/null && break; sleep 0.1; done
FORMIQA_BROWSER=$standin FORMIQA_DATA_DIR=$(windowsPath "$work/OPEN") STANDIN_REPORT=$(windowsPath "$work/second.txt") \
  timeout 60 "$wine" "$build/formiqa.exe" >/dev/null 2>&1
code=$?
check "a second start exits 1 (it exited $code) without starting a browser" '[ $code = 1 ] && [ ! -e "$work/second.txt" ]'
check "and the log says Formiqa is already open" 'grep -q "Formiqa ends: Formiqa is already open" "$work/open/app.log"'
check "while the first goes on" 'kill -0 $first'
kill -KILL $first
wait $first 2>/dev/null
pkill -KILL -f "standin_browser\.exe.*$(basename "$work")"

# --- Organisation policies: Edge's turns the pipe off, so Chrome is used; then Chrome's too.
policyKeys=('HKCU\Software\Microsoft\Windows\CurrentVersion\App Paths\msedge.exe'
            'HKCU\Software\Microsoft\Windows\CurrentVersion\App Paths\chrome.exe'
            'HKCU\Software\Policies\Microsoft\Edge' 'HKCU\Software\Policies\Google\Chrome')
removePolicyKeys() { for key in "${policyKeys[@]}"; do "$wine" reg delete "$key" /f >/dev/null 2>&1; done; }
regText() { local t=${1//\\/\\\\}; printf '%s' "$t"; }
mkdir -p "$work/browsers/edge" "$work/browsers/chrome"
cp "$build/windows/standin_browser.exe" "$work/browsers/edge/msedge.exe"
cp "$build/windows/standin_browser.exe" "$work/browsers/chrome/chrome.exe"
removePolicyKeys
printf 'REGEDIT4\n\n[%s]\n@="%s"\n\n[%s]\n@="%s"\n\n[%s]\n"RemoteDebuggingAllowed"=dword:00000000\n' \
  "${policyKeys[0]/HKCU/HKEY_CURRENT_USER}" "$(regText "$(windowsPath "$work/browsers/edge/msedge.exe")")" \
  "${policyKeys[1]/HKCU/HKEY_CURRENT_USER}" "$(regText "$(windowsPath "$work/browsers/chrome/chrome.exe")")" \
  "${policyKeys[2]/HKCU/HKEY_CURRENT_USER}" > "$work/policy.reg"
"$wine" reg import "$(windowsPath "$work/policy.reg")" >/dev/null 2>&1
FORMIQA_DATA_DIR=$(windowsPath "$work/policy") STANDIN_REPORT=$(windowsPath "$work/policy.txt") \
  timeout 60 "$wine" "$build/formiqa.exe" >/dev/null 2>&1
code=$?
check "with Edge's RemoteDebuggingAllowed = 0, formiqa.exe works in Chrome (exit $code)" \
  '[ $code = 0 ] && grep -q "command line: .*chrome\.exe" "$work/policy.txt" && grep -qx "boot answer: ok" "$work/policy.txt"'
"$wine" reg add 'HKCU\Software\Policies\Google\Chrome' /v DeveloperToolsAvailability /t REG_DWORD /d 2 /f >/dev/null 2>&1
rm -f "$work/policy.txt"
FORMIQA_DATA_DIR=$(windowsPath "$work/policy") STANDIN_REPORT=$(windowsPath "$work/policy.txt") \
  timeout 60 "$wine" "$build/formiqa.exe" >/dev/null 2>&1
code=$?
check "with Chrome's blocked too, formiqa.exe exits 1 (it exited $code) without starting either" \
  '[ $code = 1 ] && [ ! -e "$work/policy.txt" ]'
check "and the log names the policy that blocks it" \
  'grep -q "Formiqa ends: the organisation.s browser policy blocks Formiqa" "$work/policy/app.log" && grep -q "Microsoft Edge is not used: the policy HKCU.*RemoteDebuggingAllowed = 0" "$work/policy/app.log"'
removePolicyKeys
if [ $failures != 0 ]; then
  for record in "$work"/{relaunch,silent,two-pages,open,policy}.txt "$work"/{silent,policy}/app.log; do
    [ -f "$record" ] && { echo "--- $record:"; cat "$record"; }
  done
fi

# --- No browser at all.
FORMIQA_BROWSER='C:\nowhere\msedge.exe' FORMIQA_DATA_DIR=$(windowsPath "$work/none") timeout 60 "$wine" \
  "$build/formiqa.exe" >/dev/null 2>&1
code=$?
check "without a browser formiqa.exe exits 1 (it exited $code)" '[ $code = 1 ]'
check "and the log says why" 'grep -q "Formiqa ends: no browser was found" "$work/none/app.log"'

# --- The setup program: a per-user install, its shortcut, and an uninstall that keeps the data.
local="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local"
programs="$local/Programs/Formiqa"
shortcut="$(dirname "$local")/Roaming/Microsoft/Windows/Start Menu/Programs/Formiqa.lnk"
rm -rf "$programs" "$shortcut"
mkdir -p "$local/Formiqa" && echo kept > "$local/Formiqa/app.log"
"$wine" "$build/Formiqa-"*"-setup.exe" /S >/dev/null 2>&1; timeout 120 /usr/lib/wine/wineserver -w
check "the setup program installs formiqa.exe into Programs\\Formiqa" 'cmp -s "$build/formiqa.exe" "$programs/formiqa.exe"'
check "with a Start-menu shortcut" '[ -f "$shortcut" ]'
"$wine" "$programs/uninstall.exe" /S >/dev/null 2>&1; timeout 120 /usr/lib/wine/wineserver -w
check "the uninstaller removes the program and the shortcut" '[ ! -e "$programs" ] && [ ! -e "$shortcut" ]'
check "and leaves the data folder" 'grep -qx kept "$local/Formiqa/app.log"'
rm -rf "$local/Formiqa"

echo "$failures failed"
[ $failures = 0 ]
