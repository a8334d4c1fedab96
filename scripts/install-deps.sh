#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the benchmarks
# need.  Idempotent; runs as root on a fresh Debian 12 machine (or through
# sudo).  With --native-only the cross toolchain, the armhf libraries and the
# armhf kernel are left out.
set -euo pipefail

native_only=0
[ "${1:-}" = "--native-only" ] && native_only=1

if [ "$(id -u)" -ne 0 ]; then
  exec sudo -E bash "$0" "$@"
fi

export DEBIAN_FRONTEND=noninteractive

native_packages=(
  build-essential cmake ninja-build pkg-config git python3
  libhwloc-dev libjemalloc-dev libboost1.81-dev libtoml11-dev libnuma-dev
  nlohmann-json3-dev uthash-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # the peers of the comparison suite (benchmarks/suite)
  clang libomp-dev libtbb-dev
  # instructions per task, counted exactly (benchmarks/suite/cost.sh)
  valgrind
  # Babeltrace 2 and its Python bindings, for the kordo replay benchmark
  # only (benchmarks/lumo-emu): the decoding rate lumoemu is compared with
  babeltrace2 python3-bt2
  # libFuzzer and clang's sanitizer run-time libraries (stage fuzz)
  libclang-rt-14-dev
  # the kernel module's build and its boot tests (install-deps-kernel.sh
  # fetches the kernel images)
  linux-headers-amd64 kmod qemu-system-x86 qemu-system-arm busybox-static device-tree-compiler cpio
)

# shellcheck source=apt-helpers.sh
source "$(dirname "$0")/apt-helpers.sh"

install_missing "${native_packages[@]}"
bash "$(dirname "$0")/install-deps-kernel.sh" amd64

[ "$native_only" -eq 1 ] && exit 0
exec bash "$(dirname "$0")/install-deps-armhf.sh"
