#!/bin/sh
# What a built varda_fpga.ko says of itself:
#   module-info.sh <varda_fpga.ko> <ELF machine> <kernel release>
# its name, licence and description, the device-tree match, the kernel it
# was built for, the machine, and no code of the boot test's own device.
set -eu
ko=$1 machine=$2 release=$3
failed=0
check() {
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: '$2', expected '$3'"
    failed=1
  else
    echo "ok: $1: $2"
  fi
}
check name "$(modinfo -F name "$ko")" varda_fpga
check license "$(modinfo -F license "$ko")" GPL
check "description names the driver" "$(modinfo -F description "$ko" | cut -d: -f1)" varda_fpga
check alias "$(modinfo -F alias "$ko" | sort | tr '\n' ' ')" "of:N*T*Cvarda-at-fpga of:N*T*Cvarda-at-fpgaC* "
check "kernel" "$(modinfo -F vermagic "$ko" | cut -d' ' -f1)" "$release"
check machine "$(readelf -h "$ko" | sed -n 's/^ *Machine: *//p')" "$machine"
# The shipped module binds through the device tree only.
check "own platform device" "$(grep -c platform_device_register "$ko" || true)" 0
[ "$failed" -eq 0 ]
