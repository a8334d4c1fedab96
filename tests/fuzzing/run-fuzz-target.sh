#!/usr/bin/env bash
# Runs one libFuzzer target for a fixed time from its seed corpus.
#   run-fuzz-target.sh <target> <seconds> <seed corpus> <work folder>
# The seeds stay untouched: what the run adds to the corpus goes to the work
# folder, and so does any input that fails, whose replay command is printed.
set -euo pipefail
target=$1 seconds=$2 seeds=$3 work=$4

rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
echo "fuzzing $(basename "$target") for ${seconds} s from $seeds"
status=0
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
    "$work/corpus" "$seeds" || status=$?
if [ "$status" -ne 0 ]; then
  for input in "$work"/artifacts/*; do
    [ -e "$input" ] || continue
    echo "failing input: $input"
    echo "replay with: $target $input"
  done
  exit "$status"
fi
