#!/bin/sh
# Runs every fuzzer of a fuzz build in turn for SECONDS each, over its seed corpus in fuzz/corpus
# and the corpus it grew in earlier runs. Findings go to BUILD/fuzz-findings/NAME/; the exit status
# is 1 when any fuzzer found something.
# usage: fuzz/run.sh BUILD SECONDS [NAME...]
set -u
build=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
names=${*:-$(cd "$here/corpus" && ls)}
failed=""
printf '%-16s %12s %8s  %s\n' fuzzer executions seconds result
for name in $names; do
  grown="$build/fuzz-corpus/$name"
  findings="$build/fuzz-findings/$name"
  log="$build/fuzz-logs/$name.log"
  mkdir -p "$grown" "$findings" "$(dirname "$log")"
  seeds="$here/corpus/$name"
  # The PDFs of other makers that the PDF tests read are seeds too.
  if [ "$name" = pdf_invoice ] && [ -d "$here/../tests/fixtures/pdfs" ]; then seeds="$seeds $here/../tests/fixtures/pdfs"; fi
  started=$(date +%s)
  "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$grown" $seeds >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  took=$(( $(date +%s) - started ))
  if [ "$status" -eq 0 ]; then result=ok; else result="FINDING (see $log)"; failed="$failed $name"; fi
  printf '%-16s %12s %8s  %s\n' "$name" "${runs:-?}" "$took" "$result"
done
if [ -n "$failed" ]; then
  echo "fuzzers with findings:$failed"
  exit 1
fi
