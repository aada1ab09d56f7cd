#!/usr/bin/env bash
# Pictures of the results workbook as LibreOffice Calc shows it, for the README: its first columns,
# then its last ones (EXP No and Status). Made from the workbook the end-to-end tests keep; not
# part of make test. Usage: docs/workbook-pictures.sh <workbook.xlsx>
set -euo pipefail
book=$1
docs=$(cd "$(dirname "$0")" && pwd)
[ -f "$book" ] || { echo "No $book: run make test (or node --test tests/e2e/results.test.mjs) first" >&2; exit 1; }
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A screen of its own, its number chosen by Xvfb; Calc with a profile of its own, in its own group.
setsid Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
cp "$book" "$work/results.xlsx"
setsid soffice -env:UserInstallation="file://$work/profile" --calc --norestore --nologo "$work/results.xlsx" \
  >/dev/null 2>&1 &
pids+=($!)
xdotool search --sync --name 'results.xlsx' >/dev/null
sleep 4  # the sheet drawn

shot() { xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$docs/$1"; echo "made docs/$1"; }
shot workbook-first-columns.png
xdotool mousemove 400 300 click 1 sleep 0.5 key ctrl+End  # to the last cell: EXP No and Status
sleep 2
shot workbook-last-columns.png
