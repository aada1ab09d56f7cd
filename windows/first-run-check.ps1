# Formiqa's first start on a real Windows PC, checked step by step: the setup program installs
# silently into a temporary folder, Formiqa starts there on a data folder of its own, its log must
# show the browser attached and the home page shown, and a second start must be refused. Each step
# prints PASS or FAIL; the exit code is the number of failed steps.
#
#   powershell -ExecutionPolicy Bypass -File first-run-check.ps1 [-Setup <Formiqa-...-setup.exe>] [-Portal <address>]
#
# -Setup defaults to the newest Formiqa-*-setup.exe beside this script or in the current folder;
# -Portal (or FORMIQA_PORTAL) gives another portal address. Nothing of a Formiqa already installed
# for this user is touched: the check stops first if there is one.
param(
  [string]$Setup = "",
  [string]$Portal = $env:FORMIQA_PORTAL,
  [int]$WaitSeconds = 60
)

$ErrorActionPreference = "Stop"
$script:failed = 0

function Step([string]$what, [bool]$passed, [string]$detail = "") {
  if ($passed) { Write-Host "PASS  $what" -ForegroundColor Green }
  else {
    Write-Host "FAIL  $what" -ForegroundColor Red
    if ($detail) { Write-Host "      $detail" }
    $script:failed++
  }
}

function LogText([string]$file) {
  if (Test-Path -LiteralPath $file) { return [IO.File]::ReadAllText($file) }
  return ""
}

# Waits until the log holds `pattern` (a regular expression) or Formiqa says why it ended.
function WaitForLog([string]$file, [string]$pattern, [Diagnostics.Process]$process) {
  $deadline = (Get-Date).AddSeconds($WaitSeconds)
  while ((Get-Date) -lt $deadline) {
    $text = LogText $file
    if ($text -match $pattern) { return $true }
    if ($text -match "Formiqa ends: [^\r\n]*") { return $Matches[0] }
    if ($process.HasExited) { return "Formiqa ended with exit code $($process.ExitCode)" }
    Start-Sleep -Milliseconds 250
  }
  return "not in the log within $WaitSeconds s"
}

if (-not $Setup) {
  $found = @(Get-ChildItem -Path $PSScriptRoot, (Get-Location) -Filter "Formiqa-*-setup.exe" -ErrorAction SilentlyContinue |
             Sort-Object LastWriteTime -Descending)
  if ($found.Count -gt 0) { $Setup = $found[0].FullName }
}
if (-not $Setup -or -not (Test-Path -LiteralPath $Setup)) {
  Write-Host "No setup program: give it with -Setup <Formiqa-...-setup.exe>."
  exit 1
}
$uninstallKey = "HKCU:\Software\Microsoft\Windows\CurrentVersion\Uninstall\Formiqa"
if (Test-Path $uninstallKey) {
  Write-Host "Formiqa is installed for this user: the check would move its Start-menu shortcut."
  Write-Host "Run the check as another user, or uninstall Formiqa first (its data folder stays)."
  exit 1
}

$root = Join-Path $env:TEMP ("formiqa-first-run-" + [Guid]::NewGuid().ToString("N").Substring(0, 8))
$programs = Join-Path $root "Programs\Formiqa"
$data = Join-Path $root "data"
$log = Join-Path $data "app.log"
New-Item -ItemType Directory -Path $root | Out-Null
Write-Host "Setup program: $Setup"
Write-Host "Working folder: $root"

# 1. The silent install into the temporary folder (NSIS: /D= comes last, unquoted).
$install = Start-Process -FilePath $Setup -ArgumentList "/S /D=$programs" -Wait -PassThru
$exe = Join-Path $programs "formiqa.exe"
Step "the setup program installs silently (exit code $($install.ExitCode))" ($install.ExitCode -eq 0 -and (Test-Path $exe)) `
  "a Formiqa that is open stops the setup program: close it and run the check again"
if (-not (Test-Path $exe)) { exit $script:failed }

# 2. The first start, on a data folder and output folder of its own.
$env:FORMIQA_DATA_DIR = $data
$env:FORMIQA_OUT_DIR = Join-Path $root "out"
if ($Portal) { $env:FORMIQA_PORTAL = $Portal; Write-Host "Portal: $Portal" }
$first = Start-Process -FilePath $exe -PassThru
$null = $first.Handle  # keeps the exit code readable once it ends
$attached = WaitForLog $log "=== Formiqa \S+ start ===" $first
Step "Formiqa starts and the browser answers over its pipe" ($attached -eq $true) "$attached"
if ($attached -eq $true) {
  $browser = [regex]::Match((LogText $log), "browser: ([^\r\n]*)").Groups[1].Value
  Write-Host "      browser: $browser"
  $shown = WaitForLog $log "the home page is shown" $first
  Step "the home page is shown in Formiqa's window" ($shown -eq $true) "$shown"

  # 3. A second start on the same data folder is refused and leaves the first alone.
  Write-Host "      A second start follows: a box says ""Formiqa is already open""; press OK."
  $second = Start-Process -FilePath $exe -PassThru
  $null = $second.Handle
  $ended = $second.WaitForExit($WaitSeconds * 1000)
  $refused = $ended -and $second.ExitCode -eq 1 -and ((LogText $log) -match "Formiqa ends: Formiqa is already open")
  Step "a second start says Formiqa is already open and ends" $refused
  Step "the first Formiqa still runs" (-not $first.HasExited)
}

# 4. Clean up: Formiqa ends (its browser with it), the uninstaller removes the program.
if (-not $first.HasExited) { Stop-Process -Id $first.Id -Force; $first.WaitForExit(10000) | Out-Null }
$uninstall = Start-Process -FilePath (Join-Path $programs "uninstall.exe") -ArgumentList "/S" -Wait -PassThru
# The uninstaller goes on from a copy of itself after the first process ends.
for ($i = 0; $i -lt 40 -and (Test-Path $exe); $i++) { Start-Sleep -Milliseconds 500 }
Step "the uninstaller removes the program" (-not (Test-Path $exe)) "exit code $($uninstall.ExitCode)"
Write-Host "The log stays in $log"
if ($script:failed -eq 0) { Write-Host "All steps passed." -ForegroundColor Green }
else { Write-Host "$($script:failed) step(s) failed. Send $log and $(Join-Path $data 'browser.log')." }
exit $script:failed
