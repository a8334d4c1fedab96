/*
 * The device files of the varda_fpga driver as user space sees them: their
 * paths and the request codes that FPGA user code sends.  The paths are
 * literal; nothing in the shipped code may build or redirect them.
 */
#ifndef KORDO_FPGA_DEVICE_FILES_H
#define KORDO_FPGA_DEVICE_FILES_H

#define VARDA_FPGA_DEVICE_DIR "/dev/varda_fpga"

/* The 4096-byte bitstream-information block: read, ioctl (up to 1000 holders). */
#define VARDA_FPGA_BITINFO_FILE "/dev/varda_fpga/bitinfo"

/*
 * Request on the bitinfo file: the driver writes, as a 32-bit word at the
 * argument, the oldest block version that it reads (11 for this driver).
 */
#define BITINFO_GET_SUPPORTED_VERSION 13

#endif /* KORDO_FPGA_DEVICE_FILES_H */
