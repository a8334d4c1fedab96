#!/bin/sh
# Installs the build into a scratch tree, builds a C program against the
# installed headers with -lkordo only, and runs it on each of the six variants;
# then the same with a program linked with the installed main-wrapper object,
# and the installed sample program and information tool.
set -eu
build=$1 source=$2 cc=$3 mainSource=$4
scratch=$(mktemp -d /tmp/kordo-installed-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
DESTDIR=$scratch cmake --install "$build" > "$scratch/install.log"
root=$(find "$scratch" -type d -path '*/kordo/lib' | head -n 1)
root=${root%/lib}
test -f "$root/include/kordo/config.h"
test -f "$root/share/kordo.toml"
"$cc" -o "$scratch/program" "$source" -I"$root/include" -L"$root/lib" -lkordo -Wl,-rpath,"$root/lib"
"$cc" -o "$scratch/wrapped" "$mainSource" -I"$root/include" "$root/lib/kordo-main-wrapper.o" -L"$root/lib" -lkordo -Wl,-rpath,"$root/lib"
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
out=$("$root/bin/vecdot-example")
echo "$out"
test "$out" = "Result is OK!"
out=$("$root/bin/kordo-info" --runtime-path)
echo "$out"
# The tool reaches the library directory through its own, "bin/../lib".
test "$(readlink -f "${out#Runtime path }")" = "$(readlink -f "$root/lib/libkordo-optimized-regions.so.0.0.0")"
