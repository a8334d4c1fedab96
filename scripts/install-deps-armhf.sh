#!/usr/bin/env bash
# Installs what the armhf cross build and its emulated tests need: the cross
# compiler, qemu-user, the armhf libraries as multiarch packages, and an
# unpacked copy of the armhf jemalloc (libjemalloc-dev:armhf cannot be
# installed beside the amd64 package), and the armhf kernel
# (install-deps-kernel.sh).  Idempotent; runs as root (or through
# sudo).  KORDO_ARMHF_JEMALLOC_ROOT overrides where jemalloc is unpacked; the
# toolchain file reads the same variable.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  exec sudo -E bash "$0" "$@"
fi

export DEBIAN_FRONTEND=noninteractive
arch=armhf
jemalloc_root=${KORDO_ARMHF_JEMALLOC_ROOT:-/opt/kordo/armhf/jemalloc}

packages=(
  g++-12-arm-linux-gnueabihf g++-arm-linux-gnueabihf qemu-user
  libc6:$arch libstdc++6:$arch
  libhwloc-dev:$arch libnuma-dev:$arch libgtest-dev:$arch libgmock-dev:$arch
  libboost1.81-dev:$arch libbenchmark-dev:$arch
)

# shellcheck source=apt-helpers.sh
source "$(dirname "$0")/apt-helpers.sh"

if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  dpkg --add-architecture "$arch"
  updated=0
  apt_update
fi

install_missing "${packages[@]}"

# jemalloc: download the two armhf packages and unpack them.  The stamp names
# the version, so a new candidate version is unpacked afresh.
version() {
  apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p'
}
want=$(version libjemalloc-dev:$arch)
if [ -z "$want" ] || [ "$want" = "(none)" ]; then
  apt_update
  want=$(version libjemalloc-dev:$arch)
fi
stamp="$jemalloc_root/.kordo-version"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ] \
    || [ ! -e "$jemalloc_root/usr/lib/arm-linux-gnueabihf/libjemalloc.so.2" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # apt-get download writes into the current folder and, as root, drops to
  # the _apt user, who must be able to write there.
  chmod 777 "$work"
  (cd "$work" && apt-get download -qq "libjemalloc-dev:$arch=$want" "libjemalloc2:$arch=$want") \
    || { apt_update; (cd "$work" && apt-get download -qq "libjemalloc-dev:$arch" "libjemalloc2:$arch"); }
  rm -rf "$jemalloc_root"
  mkdir -p "$jemalloc_root"
  for deb in "$work"/*.deb; do
    dpkg -x "$deb" "$jemalloc_root"
  done
  echo "$want" > "$stamp"
  echo "armhf jemalloc $want unpacked into $jemalloc_root"
fi

# The armhf kernel's headers, kbuild and image, and busybox, for the module's
# ARM build and its boot test.
bash "$(dirname "$0")/install-deps-kernel.sh" armhf
