#!/bin/sh
# The configuration folder of an installation: cmake --install puts it
# where the built-in path of the library points (share/lumo beside
# "kordo.toml"), and cfg_generate, without LUMO_CONFIG_DIR, copies it from
# there into a trace directory.
#
# The build tree refuses to install under another prefix than its own, so
# the folder is staged with DESTDIR in a folder of the build tree; the probe
# built for the test has the same built-in path below that folder, and the
# probe built with the real library shows that its path is the configured
# prefix's.
set -eu
build=$1 stage=$2 prefix=$3 shipped=$4 probe=$5 stagedProbe=$6 fixture=$7
scratch=$(mktemp -d /tmp/lumo-config-XXXXXX)
trap 'rm -rf "$scratch" "$stage"' EXIT
fail() {
	echo "$*" >&2; exit 1
}

rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" --component lumo-config > "$scratch/install.log"
installed=$stage$prefix/kordo/share/lumo
diff -r "$shipped" "$installed" || fail "the installed folder differs from $shipped"

builtin=$("$probe")
[ "$builtin" = "$prefix/kordo/share/lumo" ] || fail "the library's built-in folder is $builtin"
[ "$("$stagedProbe")" = "$stage$builtin" ] || fail "the staged probe's folder is not $stage$builtin"

# Without LUMO_CONFIG_DIR the installed folder is copied.
mkdir "$scratch/first"
env -u LUMO_CONFIG_DIR "$stagedProbe" "$scratch/first" 2> "$scratch/first.err" ||
	fail "the copy failed: $(cat "$scratch/first.err")"
diff -r "$installed" "$scratch/first/cfg" || fail "the trace's cfg differs from the installed folder"
[ ! -s "$scratch/first.err" ] || fail "unexpected messages: $(cat "$scratch/first.err")"

# LUMO_CONFIG_DIR takes its place.
mkdir "$scratch/second"
LUMO_CONFIG_DIR=$fixture "$stagedProbe" "$scratch/second"
diff -r "$fixture" "$scratch/second/cfg" || fail "LUMO_CONFIG_DIR was not copied"

# Neither exists: the run fails, naming the folder.
rm -rf "$stage"
mkdir "$scratch/third"
if env -u LUMO_CONFIG_DIR "$stagedProbe" "$scratch/third" 2> "$scratch/third.err"; then
	fail "a missing configuration folder did not fail the run"
fi
grep -qF "lumoemu: ERROR: copy_recursive: opendir '$installed' failed: " "$scratch/third.err" ||
	fail "unexpected messages: $(cat "$scratch/third.err")"
grep -qF "lumoemu: ERROR: recorder_init: cfg_generate failed" "$scratch/third.err" ||
	fail "unexpected messages: $(cat "$scratch/third.err")"
echo "installed configuration folder: ok"
