#!/usr/bin/env bash
# Runs the dependency oracle's soak on fresh seeds for a fixed time.
#   run-oracle-soak.sh <dependencies-oracle-soak program> <seconds>
# Every seed is printed as it starts.  When the run fails (a wrong order or
# value, an internal check, a sanitizer report, or no end within the time
# and a margin), the command that replays the last seed is printed, with the
# environment it needs.  ORACLE_WORKERS is passed on when set.
set -uo pipefail
program=$(realpath "$1") seconds=$2

log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "oracle soak: $(basename "$program") for ${seconds} s on fresh seeds"
# A program that hangs is stopped with SIGABRT, which the sanitizers report
# with every thread's stack.
ORACLE_SOAK_SECONDS="$seconds" timeout -s ABRT -k 30 $((seconds + 300)) \
  "$program" --gtest_filter=OracleSoak.RandomSeeds 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if [ "$status" -eq 0 ] && grep -q "^\[  PASSED  \] 1 test" "$log"; then
  exit 0
fi
[ "$status" -ne 0 ] || status=1

seed=$(grep -o "^oracle soak seed [0-9]*" "$log" | tail -n 1 | awk '{print $4}')
if [ -z "$seed" ]; then
  echo "oracle soak failed before its first seed (status $status)"
  exit "$status"
fi
environment="ORACLE_SEED=$seed ORACLE_SOAK_SECONDS=60"
[ -z "${ORACLE_WORKERS:-}" ] || environment="$environment ORACLE_WORKERS=$ORACLE_WORKERS"
for variable in TSAN_OPTIONS ASAN_OPTIONS UBSAN_OPTIONS; do
  if [ -n "${!variable:-}" ]; then
    environment="$variable='${!variable}' $environment"
  fi
done
echo "oracle soak failed on seed $seed (status $status)"
echo "replay with: $environment $program --gtest_filter=OracleSoak.RandomSeeds"
echo "(add the seed to OracleSoakSeedTest in tests/dependencies/linear-regions-fragmented/DependencyOracleTest.cpp)"
exit "$status"
