#!/usr/bin/env bash
# Runs ReductionPiecesProgram.c's shapes on every runtime variant.
#   run-reduction-pieces.sh <program> <repetitions> [<cpu list>...]
# Each run is one process; the CPU lists (taskset's, default: all CPUs and
# the first two) bound the workers.  Stops at the first run without the
# sequential result and prints the command that repeats it.
# The traced variants' runs write their traces into the working directory: a
# scratch one, removed at the end, so that a process id that an earlier run
# of the test already used cannot meet that run's trace folder ("process
# directory ... already exists").
set -uo pipefail
program=$(realpath "$1") repetitions=$2
shift 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
all=$(taskset -pc $$ | sed 's/.*: //')
# The first two CPUs of the process's list ("0-3,8" gives "0,1").
firstTwo=$(echo "$all" | tr ',' '\n' | while IFS=- read -r low high; do seq "$low" "${high:-$low}"; done | head -n 2 | paste -sd, -)
cpus=("$@")
[ ${#cpus[@]} -gt 0 ] || cpus=("$all" "$firstTwo")
runs=0
for debug in false true; do
  for instrument in none lumo verbose; do
    for shape in halves half-read; do
      for cpu in "${cpus[@]}"; do
        for ((i = 0; i < repetitions; i++)); do
          override="version.debug=$debug,version.instrument=$instrument"
          output=$(KORDO_CONFIG_OVERRIDE="$override" timeout 120 taskset -c "$cpu" "$program" "$shape" 2>&1)
          status=$?
          runs=$((runs + 1))
          if [ "$status" -ne 0 ] || ! grep -q "^sequential result$" <<< "$output"; then
            echo "$output" | tail -n 20
            echo "run $runs failed (status $status): KORDO_CONFIG_OVERRIDE=$override taskset -c $cpu $program $shape"
            exit 1
          fi
        done
      done
    done
  done
done
echo "$runs runs gave the sequential result"
