#!/bin/sh
# What a user gets: installs the build into a scratch tree, checks that no
# installed file holds the simulated board's code, then runs the installed
# brelva as a new user would on a machine without the board.
#   installed.sh <build folder> <brelva built over the simulated board> [<emulator>]
set -eu
build=$1 simulated=$2 emulator=${3:-}
# DeviceCalls.cpp of the simulated board carries this text.
mark=kordo-simulated-fpga-board
scratch=$(mktemp -d /tmp/kordo-fpga-installed-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
DESTDIR=$scratch cmake --install "$build" > "$scratch/install.log"

# Without the mark in the simulated build this test could not fail.
if ! grep -q -a -F "$mark" "$simulated"; then
	echo "$simulated does not carry '$mark'" >&2
	exit 1
fi
find "$scratch" -type f ! -name install.log > "$scratch/files"
holders=0
while IFS= read -r file; do
	if grep -q -a -F "$mark" "$file"; then
		echo "installed ${file#$scratch} holds the simulated board's code" >&2
		holders=$((holders + 1))
	fi
done < "$scratch/files"
test "$holders" -eq 0
echo "$(wc -l < "$scratch/files") installed files, none of them with the simulated board"

brelva=$(find "$scratch" -type f -name brelva -path '*/bin/*')
if [ -z "$brelva" ]; then
	echo "brelva is not installed" >&2
	exit 1
fi
if [ -e /dev/varda_fpga/bitinfo ]; then
	echo "this machine has the board: the run without it is left out"
	exit 0
fi
status=0
# $emulator is empty natively, "qemu-arm" in the cross build.
$emulator "$brelva" > "$scratch/out" 2> "$scratch/err" || status=$?
expected="Unable to open bitinfo file /dev/varda_fpga/bitinfo: No such file or directory"
cat "$scratch/err"
if [ "$status" -ne 1 ] || [ "$(cat "$scratch/err")" != "$expected" ] || [ -s "$scratch/out" ]; then
	echo "the installed brelva ended with status $status; expected status 1 and only: $expected" >&2
	exit 1
fi
