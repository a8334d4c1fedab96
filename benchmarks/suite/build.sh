# Sourced by run.sh and cost.sh: builds the optimised runtime and the
# benchmark programs in the build folder, installs the runtime into
# <build>/prefix, and defines build_installed_program, which builds a program
# of the model against that installation as a user builds one (the flags
# its information tool prints: headers, main-wrapper object, loader).
#
# SUITE_BUILD_DIR names the build folder (default build/suite) and
# SUITE_JOBS the compile jobs (default: every CPU); not KORDO_ names, which
# the loader would warn about.  Sets root, build, prefix and installed.
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
root=$PWD
build=$root/${SUITE_BUILD_DIR:-build/suite}
prefix=$build/prefix
installed=$prefix/kordo
jobs=${SUITE_JOBS:-$(nproc)}

bash scripts/install-deps.sh --native-only

mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORDO_BUILD_TESTS=OFF \
	-DCMAKE_INSTALL_PREFIX="$prefix" > "$build/configure.log" || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$jobs"
cmake --install "$build" > "$build/install.log"

# build_installed_program <output> <sources...>: with the suite's kernels.
build_installed_program() {
	local output=$1
	shift
	local kordo_flags
	read -r -a kordo_flags <<< "$("$installed/bin/kordo-info" --runtime-full-flags)"
	mkdir -p "$(dirname "$output")"
	cc -O3 -DNDEBUG -std=gnu11 -Wall -Wextra -Werror -I"$root/benchmarks/suite" -I"$root/benchmarks/cost" \
		"$@" "$build/lib/libkordo-suite-kernels.a" "${kordo_flags[@]}" -lm -o "$output"
}
