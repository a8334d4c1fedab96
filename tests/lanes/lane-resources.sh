#!/usr/bin/env bash
# lane-resources.sh <file>
# Writes the CTest resources file of the stress tests' lanes: one lane per
# whole block of four CPUs that this process may use, at least one.
set -euo pipefail
# As wide as the PROCESSORS of the lane tests (tests/CMakeLists.txt).
per_lane=4
lanes=$(( $(nproc) / per_lane ))
[ "$lanes" -ge 1 ] || lanes=1
{
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"lanes": ['
  for ((k = 0; k < lanes; k++)); do
    [ "$k" -eq 0 ] || printf ', '
    printf '{"id": "%d", "slots": 1}' "$k"
  done
  printf ']}]}\n'
} > "$1"
