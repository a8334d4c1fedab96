#!/usr/bin/env bash
# What a task costs, in one command: builds and installs the optimised
# runtime as run.sh does, builds the cost program against the installation
# as a user's program is built, and runs benchmarks/cost/cost.py: callgrind's
# instructions per task (empty, chain, fan-out) beside GCC's OpenMP, the cost
# of each further read access beside GCC's depend(in:), the memory and page
# faults of live tasks beside TBB, and where the runtime's instructions go.
#
#   bash benchmarks/suite/cost.sh [cost.py options, e.g. --only counts --tasks 20000]
#
# Needs valgrind.  SUITE_BUILD_DIR and SUITE_JOBS as for run.sh.
set -euo pipefail
source "$(dirname "$0")/build.sh"

build_installed_program "$build/installed/cost-kordo" "$root/benchmarks/cost/CostKordo.c" \
	"$root/benchmarks/cost/CostDriver.c"

# Where there is no kordo.toml, so that the installed default applies.
mkdir -p "$build/run"
cd "$build/run"
exec python3 "$root/benchmarks/cost/cost.py" --bin-dir "$build/benchmarks/cost" \
	--kordo "$build/installed/cost-kordo" "$@"
