#!/usr/bin/env bash
# Runs every fuzzer of a fuzz build for SECONDS each, over its seed corpus in fuzz/corpus and the
# corpus it grew in earlier runs, FUZZ_JOBS at a time (default: the number of cores). Findings go
# to BUILD/fuzz-findings/NAME/; the exit status is 1 when any fuzzer found something.
# usage: fuzz/run.sh BUILD SECONDS [NAME...]
set -u
build=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -gt 0 ]; then names=("$@"); else names=($(cd "$here/corpus" && ls)); fi
jobs=${FUZZ_JOBS:-$(nproc)}

# One fuzzer; prints its line of the table and exits 1 on a finding.
run_one() {
  local name=$1
  local grown="$build/fuzz-corpus/$name" findings="$build/fuzz-findings/$name"
  local log="$build/fuzz-logs/$name.log"
  mkdir -p "$grown" "$findings" "$(dirname "$log")"
  local seeds=("$here/corpus/$name")
  # The PDFs of other makers that the PDF tests read are seeds too.
  if [ "$name" = pdf_invoice ] && [ -d "$here/../tests/fixtures/pdfs" ]; then seeds+=("$here/../tests/fixtures/pdfs"); fi
  local started=$SECONDS
  "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$grown" "${seeds[@]}" >"$log" 2>&1
  local status=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  local result=ok
  if [ "$status" -ne 0 ]; then result="FINDING (see $log)"; fi
  printf '%-16s %12s %8s  %s\n' "$name" "${runs:-?}" "$(( SECONDS - started ))" "$result"
  [ "$status" -eq 0 ]
}

printf '%-16s %12s %8s  %s\n' fuzzer executions seconds result
failed=0
running=0
for name in "${names[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$(( running - 1 ))
  fi
  run_one "$name" &
  running=$(( running + 1 ))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$(( running - 1 ))
done
if [ "$failed" -ne 0 ]; then
  echo "a fuzzer found something: see the FINDING lines above"
  exit 1
fi
