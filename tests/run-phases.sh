#!/usr/bin/env bash
# `make test`: runs each phase in turn, stops at the first that fails, and ends with the time each
# phase took, so a slow-down shows at once.
# usage: tests/run-phases.sh "NAME" "COMMAND" ["NAME" "COMMAND" ...]
set -u
report=()
total_start=$(date +%s)

print_times() {
  echo
  echo "make test: phase times"
  printf '  %s\n' "${report[@]}"
  printf '  %-36s %6ss\n' "all" "$(( $(date +%s) - total_start ))"
}

while [ $# -ge 2 ]; do
  name=$1 command=$2
  shift 2
  echo "=== $name: $command"
  start=$(date +%s)
  bash -c "$command"
  status=$?
  took=$(( $(date +%s) - start ))
  if [ "$status" -ne 0 ]; then
    report+=("$(printf '%-36s %6ss  FAILED (exit %s)' "$name" "$took" "$status")")
    print_times
    exit "$status"
  fi
  report+=("$(printf '%-36s %6ss' "$name" "$took")")
done
print_times
