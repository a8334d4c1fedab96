#!/usr/bin/env bash
# The main job: builds every deliverable, installs it into a local prefix
# (build/install), runs the sample program on the default runtime variant
# and shows what kordo-info reports about that installation.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
prefix="$root/build/install"

bash scripts/install-deps.sh --native-only
cmake -S . -B build/native -G Ninja -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --build build/native -j "$(nproc)"
cmake --install build/native > build/native/install.log
echo "Installed into $prefix/kordo"

# The sample's tasks run on FPGA accelerators.  This machine has no board:
# the simulated one's libraries, built into the build tree and never
# installed, come first on the library search path.
board="$root/build/native/simulated-board/lib"
echo
echo "On the simulated FPGA board (LD_LIBRARY_PATH=$board):"
echo "\$ LD_LIBRARY_PATH=$board $prefix/kordo/bin/vecdot-example"
LD_LIBRARY_PATH="$board" "$prefix/kordo/bin/vecdot-example"

echo
echo "\$ $prefix/kordo/bin/kordo-info"
"$prefix/kordo/bin/kordo-info"
echo "\$ $prefix/kordo/bin/kordo-info --runtime-path --runtime-full-flags"
"$prefix/kordo/bin/kordo-info" --runtime-path --runtime-full-flags
