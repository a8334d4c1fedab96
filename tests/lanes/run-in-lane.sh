#!/usr/bin/env bash
# run-in-lane.sh <program> [arguments...]
# Runs a stress test on the CPUs of the lane that CTest gave it (resource
# "lanes", listed by lane-resources.sh): lane k is the k-th block of four
# CPUs among those this process may use.  The runtime takes its CPUs from
# the affinity mask, so a test sees only its lane, and tests in other lanes
# cannot preempt its threads while they hold a ticket.  Without a lane
# (ctest run without --resource-spec-file) the program runs as it is.
set -euo pipefail

lane=""
if [ "${CTEST_RESOURCE_GROUP_COUNT:-0}" -ge 1 ]; then
  # CTEST_RESOURCE_GROUP_0_LANES=id:<k>,slots:1
  given=${CTEST_RESOURCE_GROUP_0_LANES:-}
  lane=${given#id:}
  lane=${lane%%,*}
fi
if [ -z "$lane" ]; then
  exec "$@"
fi

# As wide as the PROCESSORS of the lane tests (tests/CMakeLists.txt).
per_lane=4
allowed=()
for range in $(grep '^Cpus_allowed_list:' /proc/self/status | cut -f2 | tr ',' ' '); do
  first=${range%-*}
  last=${range#*-}
  for ((cpu = first; cpu <= last; cpu++)); do
    allowed+=("$cpu")
  done
done
start=$((lane * per_lane))
if [ "$start" -ge "${#allowed[@]}" ]; then
  echo "run-in-lane.sh: lane $lane needs CPUs past the ${#allowed[@]} this process has" >&2
  exit 1
fi
cpus=$(IFS=,; echo "${allowed[*]:start:per_lane}")
exec taskset -c "$cpus" "$@"
