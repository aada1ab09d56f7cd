#!/bin/sh
# Starts the practice portal and Formiqa pointed at it; stops the portal when Formiqa exits.
# Usage: portal-sim/demo.sh BUILD_DIR
set -eu

build_dir=${1:?usage: portal-sim/demo.sh BUILD_DIR}
portal_bin="$build_dir/portal-sim/formiqa-portal"
formiqa_bin="$build_dir/formiqa"
for binary in "$portal_bin" "$formiqa_bin"; do
  [ -x "$binary" ] || { echo "demo: $binary is missing; build first" >&2; exit 1; }
done

output=$(mktemp)
"$portal_bin" >"$output" &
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

echo "Practice portal: $address"
grep -E '^demo (login|EXPs)' "$output" || true

FORMIQA_PORTAL="$address" "$formiqa_bin"
