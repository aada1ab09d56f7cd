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
    status=$?
    fail "unit tests, shard $i (exit $status)"
    grep -E '^\[  FAILED|Failure|Which is|Expected|Value of|Actual' "$work/unit-$i.log" | head -40
    # A crash or an exit after the last test leaves no failure lines: its last lines say where.
    echo "--- its last lines:"; tail -15 "$work/unit-$i.log"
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

# --- formiqa.exe's manifest, each setting in the namespace Windows reads it from: Windows 10/11
# behaviour, sharp text on every monitor, long paths, the themed common controls, no elevation.
source=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
settings=$(python3 "$source/windows/tests/manifest_settings.py" "$build/formiqa.exe" 2>&1)
code=$?
check "formiqa.exe carries a manifest of well-formed XML" '[ $code = 0 ]'
[ $code = 0 ] || echo "$settings"
for setting in "supportedOS {8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" "dpiAware true/pm" \
  "dpiAwareness PerMonitorV2, PerMonitor" "longPathAware true" \
  "dependentAssembly Microsoft.Windows.Common-Controls 6.0.0.0 * 6595b64144ccf1df" "requestedExecutionLevel asInvoker"; do
  check "the manifest has $setting" 'grep -qxF "$setting" <<<"$settings"'
done

# --- Signing with a certificate made here: the build's signing step on a copy of formiqa.exe, and a
# setup program made from it (uncompressed, for speed) whose uninstaller makensis signs too. The
# password goes in through the environment and must show in none of their output.
signing="$work/signing"
mkdir -p "$signing"
password="test password $RANDOM$RANDOM"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$signing/key.pem" -out "$signing/cert.pem" -days 2 \
  -subj "/CN=Formiqa test" -addext extendedKeyUsage=codeSigning >/dev/null 2>&1
FORMIQA_SIGN_PASSWORD=$password openssl pkcs12 -export -inkey "$signing/key.pem" -in "$signing/cert.pem" \
  -out "$signing/cert.p12" -passout env:FORMIQA_SIGN_PASSWORD
cp "$build/formiqa.exe" "$signing/formiqa.exe"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
signedSetup="$signing/Formiqa-$version-setup.exe"
{
  FORMIQA_SIGN_PASSWORD=$password "$source/windows/sign.sh" "$signing/cert.p12" "$signing/formiqa.exe" &&
    FORMIQA_SIGN_PASSWORD=$password makensis -V4 "-XSetCompress off" "-XSetCompressor /FINAL zlib" \
      -DVERSION="$version" -DPROGRAM="$signing/formiqa.exe" -DICON="$source/resources/formiqa.ico" \
      -DOUTFILE="$signedSetup" -DCERTIFICATE="$signing/cert.p12" "$source/windows/installer.nsi"
} > "$signing/output.txt" 2>&1
code=$?
check "the signing step and makensis with a certificate succeed" '[ $code = 0 ]'
[ $code = 0 ] || tail -20 "$signing/output.txt"
signed() { osslsigncode verify -in "$1" -CAfile "$signing/cert.pem" 2>&1 | grep -qx "Signature verification: ok"; }
check "the signing step signs formiqa.exe" 'signed "$signing/formiqa.exe"'
check "makensis signs the setup program" 'signed "$signedSetup"'
check "the password shows nowhere in their output" '! grep -qF "$password" "$signing/output.txt"'
installed="$work/installed"
"$wine" "$signedSetup" /S /D="$(windowsPath "$installed")" >/dev/null 2>&1
check "the signed setup program installs an uninstaller it signed" 'signed "$installed/uninstall.exe"'

# --- Upgrading while Formiqa runs: a silent setup (or uninstall) ends with an error and leaves the
# installed formiqa.exe as it was, both while a formiqa.exe runs (its mutex; this one runs from the
# build folder, so the installed file is free) and while another program holds the installed file;
# once neither is left, the setup installs. (The signed copy installed above differs from the build's.)
setupInto() { "$wine" "$build/Formiqa-$version-setup.exe" /S /D="$(windowsPath "$installed")" >/dev/null 2>&1; }
STANDIN_STAY=1 FORMIQA_BROWSER=$(windowsPath "$build/windows/standin_browser.exe") \
  FORMIQA_DATA_DIR=$(windowsPath "$work/running") STANDIN_REPORT=$(windowsPath "$work/running.txt") \
  "$wine" "$build/formiqa.exe" >/dev/null 2>&1 &
formiqa=$!
for ((i = 0; i < 300; i++)); do grep -q "boot answer" "$work/running.txt" 2>/dev/null && break; sleep 0.1; done
setupInto
code=$?
check "while formiqa.exe runs the silent setup fails (it exited $code)" '[ $code != 0 ]'
check "and leaves the installed formiqa.exe as it was" 'cmp -s "$signing/formiqa.exe" "$installed/formiqa.exe"'
"$wine" "$installed/uninstall.exe" /S "_?=$(windowsPath "$installed")" >/dev/null 2>&1
code=$?
check "so does the silent uninstall (it exited $code)" '[ $code != 0 ] && [ -f "$installed/formiqa.exe" ]'
kill -KILL $formiqa
wait $formiqa 2>/dev/null
# Its stand-in browser ends once Wine has ended formiqa.exe, and with it its mutex.
for ((i = 0; i < 100; i++)); do pgrep -f "standin_browser\.exe.*$(basename "$work")" >/dev/null || break; sleep 0.1; done
STANDIN_REPORT=$(windowsPath "$work/held") "$wine" "$build/windows/hold_file.exe" \
  "$(windowsPath "$installed/formiqa.exe")" >/dev/null 2>&1 &
holder=$!
for ((i = 0; i < 300; i++)); do [ -f "$work/held" ] && break; sleep 0.1; done
setupInto
code=$?
check "while the installed formiqa.exe is held the silent setup fails (it exited $code)" '[ $code != 0 ]'
check "and leaves it as it was" 'cmp -s "$signing/formiqa.exe" "$installed/formiqa.exe"'
kill -KILL $holder
wait $holder 2>/dev/null
setupInto
code=$?
check "with neither left the setup installs (it exited $code)" '[ $code = 0 ] && cmp -s "$build/formiqa.exe" "$installed/formiqa.exe"'
"$wine" "$installed/uninstall.exe" /S >/dev/null 2>&1; timeout 120 /usr/lib/wine/wineserver -w

echo "$failures failed"
[ $failures = 0 ]
