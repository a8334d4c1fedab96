#!/usr/bin/env bash
# The comparison suite in one command: builds the optimised runtime and the
# suite's programs, installs the runtime into the build folder, builds the
# runtime's suite program against that installation (its headers, its
# main-wrapper object and its loader libkordo.so.0), runs
# every scenario on every system and prints the table.
#
#   bash benchmarks/suite/run.sh [suite.py options, e.g. --repeats 3 --only dot]
#
# SUITE_BUILD_DIR names the build folder (default build/suite) and
# SUITE_JOBS the compile jobs (default: every CPU); not KORDO_ names, which
# the loader would warn about.  The table
# is also written to <build>/suite-results.csv.
set -euo pipefail
source "$(dirname "$0")/build.sh"

# A program of the model, built as a user builds one against the installed
# runtime; the kernels are the same library the peers' programs link.
build_installed_program "$build/installed/suite-kordo" "$root/benchmarks/suite/KordoSuite.c"

# The loader reads kordo.toml from the working directory first: run where
# there is none, so that the installed default applies.
mkdir -p "$build/run"
cd "$build/run"
exec python3 "$root/benchmarks/suite/suite.py" --bin-dir "$build/benchmarks/suite" \
	--kordo "$build/installed/suite-kordo" --csv "$build/suite-results.csv" "$@"
