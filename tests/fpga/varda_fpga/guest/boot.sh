#!/bin/sh
# Boots a Debian kernel under qemu-system (TCG) with a busybox initramfs
# whose /init runs the test program against the module, and reads the
# program's "N passed, N failed" from the console.
#
#   boot.sh <amd64|armhf> <kernel image> <varda_fpga.ko> <test program> <busybox> <work folder> [<block>]
#
# armhf boots the virt board with the driver's node added to the board's own
# device tree (dumped by qemu, edited with dtc).  With a block, the guest
# keeps the top 16 MiB of its RAM from the kernel (mem=), qemu's loader puts
# the block there, and the device tree names it as the bitstream
# information and the device-side memory after it.  amd64 has no device tree:
# its module is the test build that registers its own platform device.
set -eu

arch=$1 kernel=$2 module=$3 program=$4 busybox=$5 work=$6 block=${7:-}
here=$(cd "$(dirname "$0")" && pwd)
# Booting under TCG takes about 10 s; the limit leaves room for a busy machine.
limit=${KORDO_BOOT_TIMEOUT:-240}

for need in "$kernel" "$module" "$program" "$busybox"; do
  if [ ! -e "$need" ]; then
    echo "boot.sh: $need is missing (scripts/install-deps.sh installs the kernels and busybox)" >&2
    exit 1
  fi
done

rm -rf "$work"
mkdir -p "$work/root/bin"
cp "$busybox" "$work/root/bin/busybox"
cp "$here/init" "$work/root/init"
cp "$module" "$work/root/varda_fpga.ko"
cp "$program" "$work/root/guest-test"
chmod 755 "$work/root/init" "$work/root/guest-test" "$work/root/bin/busybox"
if [ -n "$block" ]; then
  cp "$block" "$work/root/block.bin"
fi
(cd "$work/root" && find . | cpio -o -H newc --quiet | gzip -1) > "$work/initrd.gz"

console=$work/console.log
qemu_options="-m 256 -accel tcg -nic none -display none -monitor none -no-reboot"
append="quiet panic=-1 rdinit=/init"
case "$arch" in
  amd64)
    qemu=qemu-system-x86_64
    append="console=ttyS0 $append"
    ;;
  armhf)
    qemu=qemu-system-arm
    qemu_options="-M virt $qemu_options"
    # shellcheck disable=SC2086
    $qemu $qemu_options -machine dumpdtb="$work/virt.dtb" > /dev/null 2>&1
    dtc -q -I dtb -O dts -o "$work/board.dts" "$work/virt.dtb"
    if [ -n "$block" ]; then
      cat >> "$work/board.dts" <<'EOF'
/ {
	varda-fpga {
		compatible = "varda-at-fpga";
		bitstreaminfo = <&varda_bitinfo>;
		devMem = <&varda_devmem>;
	};
	varda-fpga-memory {
		#address-cells = <1>;
		#size-cells = <1>;
		varda_bitinfo: bitinfo@4f000000 {
			reg = <0x4f000000 0x1000>;
		};
		varda_devmem: devmem@4f800000 {
			reg = <0x4f800000 0x100000>;
		};
	};
};
EOF
      append="mem=240M $append"
      qemu_options="$qemu_options -device loader,file=$block,addr=0x4f000000,force-raw=on"
    else
      cat >> "$work/board.dts" <<'EOF'
/ {
	varda-fpga {
		compatible = "varda-at-fpga";
	};
};
EOF
    fi
    dtc -q -I dts -O dtb -o "$work/board.dtb" "$work/board.dts"
    qemu_options="$qemu_options -dtb $work/board.dtb"
    append="console=ttyAMA0 $append"
    ;;
  *)
    echo "boot.sh: unknown architecture '$arch'" >&2
    exit 2
    ;;
esac

start=$(date +%s)
status=0
# shellcheck disable=SC2086
timeout "$limit" $qemu $qemu_options -serial "file:$console" -kernel "$kernel" -initrd "$work/initrd.gz" \
  -append "$append" < /dev/null || status=$?
tr -d '\r' < "$console"
echo "boot.sh: $arch guest ran for $(($(date +%s) - start)) s"
if [ "$status" -eq 124 ]; then
  echo "boot.sh: the $arch guest did not power off within $limit s" >&2
  exit 1
fi
result=$(tr -d '\r' < "$console" | grep -E '^[0-9]+ passed, [0-9]+ failed$' | tail -n 1)
if [ -z "$result" ]; then
  echo "boot.sh: the $arch guest printed no result" >&2
  exit 1
fi
case "$result" in
  *" 0 failed") exit 0 ;;
  *) exit 1 ;;
esac
