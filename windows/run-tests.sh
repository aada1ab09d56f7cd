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
check "the log is in the data folder and has its end line" \
  'grep -q "=== Formiqa end: the browser has closed ===" "$data/app.log"'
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
