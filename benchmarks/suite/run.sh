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
cd "$(dirname "$0")/../.."
root=$PWD
build=$root/${SUITE_BUILD_DIR:-build/suite}
prefix=$build/prefix
jobs=${SUITE_JOBS:-$(nproc)}

bash scripts/install-deps.sh --native-only

mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORDO_BUILD_TESTS=OFF \
	-DCMAKE_INSTALL_PREFIX="$prefix" > "$build/configure.log" || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$jobs"
cmake --install "$build" > "$build/install.log"

# A program of the model, built as a user builds one against the installed
# runtime, with the flags its information tool prints (headers, main-wrapper
# object, loader); the kernels are the same library the peers' programs link.
installed=$prefix/kordo
read -r -a kordo_flags <<< "$("$installed/bin/kordo-info" --runtime-full-flags)"
mkdir -p "$build/installed"
cc -O3 -DNDEBUG -std=gnu11 -Wall -Wextra -Werror -I"$root/benchmarks/suite" \
	"$root/benchmarks/suite/KordoSuite.c" "$build/lib/libkordo-suite-kernels.a" \
	"${kordo_flags[@]}" -lm -o "$build/installed/suite-kordo"

# The loader reads kordo.toml from the working directory first: run where
# there is none, so that the installed default applies.
mkdir -p "$build/run"
cd "$build/run"
exec python3 "$root/benchmarks/suite/suite.py" --bin-dir "$build/benchmarks/suite" \
	--kordo "$build/installed/suite-kordo" --csv "$build/suite-results.csv" "$@"
