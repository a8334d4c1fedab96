#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the benchmarks
# need.  Idempotent; runs as root on a fresh Debian 12 machine (or through
# sudo).  With --native-only the cross toolchain and the armhf libraries are
# left out.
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
)

missing() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

updated=0
apt_update() {
  if [ "$updated" -eq 0 ]; then
    apt-get update -qq
    updated=1
  fi
}

need=$(missing "${native_packages[@]}")
if [ -n "$need" ]; then
  apt_update
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $need
fi

[ "$native_only" -eq 1 ] && exit 0
exec bash "$(dirname "$0")/install-deps-armhf.sh"
