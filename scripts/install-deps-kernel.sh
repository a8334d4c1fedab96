#!/usr/bin/env bash
# What the kernel module's builds and boot tests need beyond packages that
# apt installs (install-deps.sh installs linux-headers-amd64, the emulators,
# busybox-static and the tools):
#
#   install-deps-kernel.sh amd64   the amd64 kernel image
#   install-deps-kernel.sh armhf   the armhf headers and kbuild, the armhf
#                                  kernel image and the armhf busybox
#
# Each is fetched with apt-get download and unpacked with dpkg -x under
# KORDO_KERNEL_ROOT (default /opt/kordo): installing the image would run
# its initramfs step, and apt cannot install the armhf headers beside the
# cross compilers.  Every kernel and header package has the version of the
# installed linux-headers-amd64, which Debian moves with its security
# updates: the script follows it and checks that they agree.  Idempotent;
# runs as root (or through sudo).
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  exec sudo -E bash "$0" "$@"
fi

export DEBIAN_FRONTEND=noninteractive
arch=${1:?usage: install-deps-kernel.sh amd64|armhf}
root=${KORDO_KERNEL_ROOT:-/opt/kordo}

# shellcheck source=apt-helpers.sh
source "$(dirname "$0")/apt-helpers.sh"

# The headers' kernel: its ABI name (6.1.0-59-amd64), its package version
# and its kbuild package (linux-kbuild-6.1).
headers_kernel() {
  depends=$(dpkg-query -W -f='${Depends}' linux-headers-amd64)
  abi=$(sed -n 's/^linux-headers-\([^ ,]*\).*/\1/p' <<< "$depends")
  version=$(installed_version "linux-headers-$abi")
  kbuild=$(dpkg-query -W -f='${Depends}' "linux-headers-$abi" | grep -o 'linux-kbuild-[0-9.]*' | head -n 1)
  if [ -z "$abi" ] || [ -z "$version" ] || [ -z "$kbuild" ]; then
    echo "install-deps-kernel.sh: linux-headers-amd64 is not installed" >&2
    exit 1
  fi
  if [ "$(installed_version "$kbuild")" != "$version" ]; then
    echo "install-deps-kernel.sh: $kbuild is not at the headers' version $version" >&2
    exit 1
  fi
}

# fetch <what> <download_unpack arguments...>: when the packages of the
# installed headers' version are gone from the archive (a security update
# replaced them), brings the headers up to date and asks again.
fetch() {
  local what=$1
  shift
  if download_unpack "$@"; then
    return 0
  fi
  echo "install-deps-kernel.sh: $what $version is no longer available; updating linux-headers-amd64"
  updated=0
  apt_update
  apt-get install -y -qq --no-install-recommends linux-headers-amd64
  return 2
}

# One more try after the headers are brought up to date.
retry() {
  attempts=$((${attempts:-0} + 1))
  if [ "$attempts" -ge 2 ]; then
    echo "install-deps-kernel.sh: the $arch kernel packages of $version cannot be fetched" >&2
    exit 1
  fi
  headers_kernel
}

headers_kernel
case "$arch" in
  amd64)
    until fetch "the amd64 kernel image" "$root/amd64/linux-image" "$abi $version" \
        "linux-image-$abi=$version" -- "./boot/vmlinuz-$abi"; do
      retry
    done
    ;;
  armhf)
    arm=${abi%-amd64}-armmp
    until fetch "the armhf headers" "$root/armhf/linux-headers" "$arm $version" \
        "linux-headers-$arm:armhf=$version" "$kbuild:armhf=$version" \
      && fetch "the armhf kernel image" "$root/armhf/linux-image" "$arm $version" \
        "linux-image-$arm:armhf=$version" -- "./boot/vmlinuz-$arm"; do
      retry
      arm=${abi%-amd64}-armmp
    done
    busybox=$(apt-cache policy busybox-static:armhf | sed -n 's/^ *Candidate: //p')
    if [ -z "$busybox" ] || [ "$busybox" = "(none)" ]; then
      apt_update
      busybox=$(apt-cache policy busybox-static:armhf | sed -n 's/^ *Candidate: //p')
    fi
    download_unpack "$root/armhf/busybox" "$busybox" "busybox-static:armhf=$busybox" -- ./bin/busybox \
      || { apt_update; download_unpack "$root/armhf/busybox" "$busybox" "busybox-static:armhf" -- ./bin/busybox; }
    ;;
  *)
    echo "install-deps-kernel.sh: unknown architecture '$arch'" >&2
    exit 2
    ;;
esac
