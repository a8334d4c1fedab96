#!/bin/sh
# Installs the build into a scratch tree, builds a C program against the
# installed headers with -lkordo only, and runs it on each of the six variants.
set -eu
build=$1 source=$2 cc=$3
scratch=$(mktemp -d /tmp/kordo-installed-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
DESTDIR=$scratch cmake --install "$build" > "$scratch/install.log"
root=$(find "$scratch" -type d -path '*/kordo/lib' | head -n 1)
root=${root%/lib}
test -f "$root/include/kordo/config.h"
test -f "$root/share/kordo.toml"
"$cc" -o "$scratch/program" "$source" -I"$root/include" -L"$root/lib" -lkordo -Wl,-rpath,"$root/lib"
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
	done
done
