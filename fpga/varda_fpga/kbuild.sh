#!/bin/sh
# Builds varda_fpga.ko with kbuild against a Debian kernel's headers:
#
#   kbuild.sh <amd64|armhf> <headers folder> <source folder> <output folder> [make variables...]
#
# The output folder gets links to the sources (kbuild builds an external
# module in its own folder) and the module.  Any compiler or modpost warning
# fails the build, as does a symbol that the kernel does not export.
#
# armhf: the headers come unpacked from the armhf packages (apt cannot
# install them beside the cross compilers).  Their kbuild programs are ARM
# binaries, so the build runs the host's own kbuild of the same version,
# except modpost: the host's one knows only the host's 32-bit device-table
# layout, and the ARM one runs under qemu-arm.
set -eu

arch=$1 headers=$2 sources=$3 out=$4
shift 4

mkdir -p "$out"
for file in Kbuild core.c core.h port.h module.c; do
  ln -sf "$sources/$file" "$out/$file"
done

set -- W=1 "$@"
case "$arch" in
  amd64)
    tree=$headers
    ;;
  armhf)
    # ../../lib/linux-kbuild-<version>/scripts, relative to the headers.
    kbuild=$(readlink "$headers/scripts")
    kbuild=${kbuild%/scripts}
    kbuild_version=${kbuild##*/linux-kbuild-}
    host_kbuild=/usr/lib/linux-kbuild-$kbuild_version
    arm_modpost=$headers/$kbuild/scripts/mod/modpost.real-lsb-32
    for need in "$host_kbuild/scripts" "$arm_modpost"; do
      if [ ! -e "$need" ]; then
        echo "kbuild.sh: $need is missing (scripts/install-deps-kernel.sh armhf unpacks it)" >&2
        exit 1
      fi
    done
    tree=$out/headers
    rm -rf "$tree"
    mkdir -p "$tree"
    for entry in "$headers"/* "$headers"/.config "$headers"/.kernelvariables; do
      name=${entry##*/}
      case "$name" in
        scripts|tools) ln -s "$host_kbuild/$name" "$tree/$name" ;;
        *) ln -s "$entry" "$tree/$name" ;;
      esac
    done
    printf '#!/bin/sh\nexec qemu-arm %s "$@"\n' "$arm_modpost" > "$out/modpost"
    chmod +x "$out/modpost"
    set -- "$@" ARCH=arm CROSS_COMPILE=arm-linux-gnueabihf- MODPOST="$out/modpost"
    ;;
  *)
    echo "kbuild.sh: unknown architecture '$arch'" >&2
    exit 2
    ;;
esac

log=$out/build.log
status=0
make -C "$tree" M="$out" "$@" modules > "$log" 2>&1 || status=$?
cat "$log"
if [ "$status" -ne 0 ]; then
  exit "$status"
fi
if grep -Eiq 'warning[: ]' "$log"; then
  echo "kbuild.sh: the $arch build of varda_fpga.ko has warnings" >&2
  rm -f "$out/varda_fpga.ko"
  exit 1
fi
