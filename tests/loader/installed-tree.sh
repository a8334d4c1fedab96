#!/bin/sh
# The installed tree.  An install under another prefix than the configured
# one is refused; staged as a package is (DESTDIR, in a scratch folder), the
# tree keeps the configured prefix in its paths.  A C program built against
# the installed headers with -lkordo only runs on each of the six variants,
# then a program linked with the installed main-wrapper object, the installed
# sample program and information tool; the trace library sits beside the
# variants and loads.
set -eu
build=$1 source=$2 cc=$3 mainSource=$4 prefix=$5 lumoSource=$6
scratch=$(mktemp -d /tmp/kordo-installed-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# expect_said <log> <text>: the log says the text, wherever CMake wrapped its
# lines.
expect_said() {
	if ! tr -s ' \n' '  ' < "$1" | grep -qF -- "$2"; then
		echo "expected the install to say: $2" >&2; exit 1
	fi
}

# Another prefix: refused before anything is copied, with a message that
# names both prefixes and the two right ways.
elsewhere=$scratch/elsewhere
status=0
cmake --install "$build" --prefix "$elsewhere" > "$scratch/refused.log" 2>&1 || status=$?
cat "$scratch/refused.log"
if [ $status -eq 0 ]; then
	echo "an install under $elsewhere, not the configured $prefix, was not refused" >&2; exit 1
fi
expect_said "$scratch/refused.log" "configured for the installation prefix $prefix, not $elsewhere."
expect_said "$scratch/refused.log" "-DCMAKE_INSTALL_PREFIX=$elsewhere"
expect_said "$scratch/refused.log" "DESTDIR=<staging folder> cmake --install $build"
test ! -e "$elsewhere"
# A relative prefix is the folder it names from the working folder.
status=0
(cd "$scratch" && cmake --install "$build" --prefix elsewhere) > "$scratch/refused.log" 2>&1 || status=$?
[ $status -ne 0 ] && test ! -e "$elsewhere" || { echo "a relative other prefix was not refused" >&2; exit 1; }
# The configured prefix written another way is the same prefix.
DESTDIR=$scratch/same cmake --install "$build" --prefix "$prefix/./" --component Development > "$scratch/same.log"

DESTDIR=$scratch cmake --install "$build" > "$scratch/install.log"
root=$scratch$prefix/kordo
test -f "$root/include/kordo/config.h"
test -f "$root/share/kordo.toml"
"$cc" -o "$scratch/program" "$source" -I"$root/include" -L"$root/lib" -lkordo -Wl,-rpath,"$root/lib"
"$cc" -o "$scratch/wrapped" "$mainSource" -I"$root/include" "$root/lib/kordo-main-wrapper.o" -L"$root/lib" -lkordo -Wl,-rpath,"$root/lib"
# The tracing variants trace: into the scratch folder, not the working one.
export LUMO_TRACEDIR="$scratch/trace"
for debug in false true; do
	for instrument in none verbose lumo; do
		kind=optimized; [ $debug = true ] && kind=debug
		name=libkordo-$kind-regions; [ $instrument != none ] && name=$name-$instrument
		out=$(env -u KORDO_CONFIG_OVERRIDE KORDO_CONFIG="$root/share/kordo.toml" \
			KORDO_CONFIG_OVERRIDE="version.debug=$debug,version.instrument=$instrument" "$scratch/program")
		echo "$out"
		case "$out" in
			# Until the variants define kordo_preinit the path is the linker's
			# text about it, which starts with the same file name.
			"variant=$root/lib/$name.so.0.0.0"*) ;;
			*) echo "expected $name beside the installed loader" >&2; exit 1 ;;
		esac
		status=0
		out=$(env -u KORDO_CONFIG_OVERRIDE KORDO_CONFIG="$root/share/kordo.toml" \
			KORDO_CONFIG_OVERRIDE="version.debug=$debug,version.instrument=$instrument" "$scratch/wrapped" a b) || status=$?
		echo "$out (status $status)"
		if [ "$out" != "variant=$root/lib/$name.so.0.0.0 argc=3 initial-thread=0" ] || [ $status -ne 7 ]; then
			echo "expected main to run as a task on $name and return 7" >&2; exit 1
		fi
	done
done

export KORDO_CONFIG="$root/share/kordo.toml"
unset KORDO_CONFIG_OVERRIDE
# The variants find the installed libmirtu beside them through RUNPATH, which
# the library search path overrides: the sample runs on the simulated board
# with the build tree's board libraries first on that path, and, without
# them, on this machine without the board, ends as the task library says.
for variant in "$root"/lib/libkordo-*-regions*.so.0.0.0; do
	readelf -d "$variant" | grep -q 'RUNPATH.*\[\$ORIGIN\]' ||
		{ echo "$variant does not find libmirtu through RUNPATH \$ORIGIN" >&2; exit 1; }
	! readelf -d "$variant" | grep -q '(RPATH)' || { echo "$variant has an RPATH" >&2; exit 1; }
done
out=$(LD_LIBRARY_PATH="$build/simulated-board/lib" "$root/bin/vecdot-example")
echo "$out"
test "$out" = "Result is OK!"
status=0
"$root/bin/vecdot-example" > "$scratch/no-board.out" 2> "$scratch/no-board.err" || status=$?
cat "$scratch/no-board.err"
[ $status -ne 0 ] && grep -q "Mirtu: Can't init" "$scratch/no-board.err" ||
	{ echo "expected the sample without the board to end with Mirtu: Can't init" >&2; exit 1; }
out=$("$root/bin/kordo-info" --runtime-path)
echo "$out"
# The tool reaches the library directory through its own, "bin/../lib".
test "$(readlink -f "${out#Runtime path }")" = "$(readlink -f "$root/lib/libkordo-optimized-regions.so.0.0.0")"
# Staged, the paths compiled in are still the configured prefix's.
out=$("$root/bin/kordo-info" --default-config --runtime-compile-flags)
echo "$out"
test "$out" = "$prefix/kordo/share/kordo.toml
-I$prefix/kordo/include"

# The trace library, its soname and its development link, and a program
# linked through that link loads the installed file.
test -f "$root/lib/liblumo.so.1"
readelf -d "$root/lib/liblumo.so.1" | grep -q 'Library soname: \[liblumo.so.1\]' ||
	{ echo "$root/lib/liblumo.so.1 has not the soname liblumo.so.1" >&2; exit 1; }
test "$(readlink -f "$root/lib/liblumo.so")" = "$(readlink -f "$root/lib/liblumo.so.1")"
test -f "$root/include/lumo.h"
"$cc" -o "$scratch/lumo-program" "$lumoSource" -I"$root/include" -L"$root/lib" -llumo -Wl,-rpath,"$root/lib"
out=$("$scratch/lumo-program")
echo "$out"
case "$out" in
	"lumo=$root/lib/liblumo.so.1 version="*) ;;
	*) echo "expected the program to load $root/lib/liblumo.so.1" >&2; exit 1 ;;
esac
