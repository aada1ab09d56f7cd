#!/bin/sh
# The demo: the practice portal with the demo account, and Formiqa pointed at it with data and
# output folders of its own (inside the build folder); stops the portal when Formiqa exits.
# Usage: portal-sim/demo.sh BUILD_DIR
set -eu

build_dir=$(cd "${1:?usage: portal-sim/demo.sh BUILD_DIR}" && pwd)
demo_files=$(cd "$(dirname "$0")/demo" && pwd)
portal_bin="$build_dir/portal-sim/formiqa-portal"
formiqa_bin="$build_dir/formiqa"
for binary in "$portal_bin" "$formiqa_bin"; do
  [ -x "$binary" ] || { echo "demo: $binary is missing; build first" >&2; exit 1; }
done

# The year of the demo account's EXPs: the year the files in portal-sim/demo/ name
# (DEMO_YEAR in make-demo-files.mjs), whatever today's year is.
demo_year=2026
data_dir=${FORMIQA_DATA_DIR:-$build_dir/demo/data}
out_dir=${FORMIQA_OUT_DIR:-$build_dir/demo/out}

output=$(mktemp)
"$portal_bin" --user demo --password demo123 --year "$demo_year" >"$output" &
portal_pid=$!
stop_portal() {
  kill "$portal_pid" 2>/dev/null || true
  rm -f "$output"
}
trap stop_portal EXIT
trap 'exit 130' INT TERM

# Wait (up to 5 s) for the portal's address line.
address=""
for _ in $(seq 50); do
  address=$(sed -n 's/^formiqa-portal listening on //p' "$output")
  [ -n "$address" ] && break
  kill -0 "$portal_pid" 2>/dev/null || { echo "demo: the practice portal did not start" >&2; exit 1; }
  sleep 0.1
done
[ -n "$address" ] || { echo "demo: no address from the practice portal" >&2; exit 1; }

cat <<EOF
Practice portal: $address
$(grep -E '^demo (login|EXPs)' "$output" || true)

Demo files, in $demo_files:
  EXP Issue sample.xlsx      five rows for EXP Issue: open the tool, sign in, go to the EXP Issue
                             form, load the sheet in the side panel, test one row, then start
  EXP Download lines.txt     the account's EXPs: paste the lines into EXP Download and start;
                             the PDFs are named by invoice number
  EXP Duplicate sample.xlsx  EXP Duplicate for those EXPs: load the sheet, test fill, then start
Also try: a row with contract LC-EXPIRED (the portal refuses it) or LC-NOT-MINE (an alert only), or
LC-QUIET (the EXP is made, but the answer shows no number: the row stays unverified for you to check).
On the home page: "Add portal login" saves demo / demo123; the side panel fills it in on the login page.

Formiqa's data folder: $data_dir
Saved files (results, PDFs): $out_dir
EOF

FORMIQA_PORTAL="$address" FORMIQA_DATA_DIR="$data_dir" FORMIQA_OUT_DIR="$out_dir" "$formiqa_bin"
