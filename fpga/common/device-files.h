/*
 * The device files of the varda_fpga driver as user space sees them: their
 * paths and the request codes that FPGA user code sends.  The paths are
 * literal; nothing in the shipped code may build or redirect them.
 */
#ifndef KORDO_FPGA_DEVICE_FILES_H
#define KORDO_FPGA_DEVICE_FILES_H

#define VARDA_FPGA_DEVICE_DIR "/dev/varda_fpga"

/* The 4096-byte bitstream-information block: read, ioctl, mmap (up to 1000
 * holders); writing it needs CAP_SYS_ADMIN. */
#define VARDA_FPGA_BITINFO_FILE "/dev/varda_fpga/bitinfo"

/*
 * Request on the bitinfo file: the driver writes, as a 32-bit word at the
 * argument, the oldest block version that it reads (11 for this driver).
 */
#define BITINFO_GET_SUPPORTED_VERSION 13

/* The free-running counter: reads of exactly 8 bytes at position 0. */
#define VARDA_FPGA_HWCOUNTER_FILE "/dev/varda_fpga/hwcounter"
/* Writes the counter's 32-bit physical address at the argument. */
#define HWCOUNTER_GET_ADDR 0x80044900u

/*
 * DMA memory: each mmap of skarn_mem (at offset 0, below 2 GiB) is a new
 * buffer.  Every request takes a pointer to one 32-bit word.
 */
#define VARDA_FPGA_SKARN_MEM_FILE "/dev/varda_fpga/skarn_mem"
/* Writes the handle of the buffer that the last mmap made (0: none, -EFAULT). */
#define SKARNMEM_GET_LAST_KERN_BUFF 0x570A
/* Releases the buffer of the handle at the argument; answers its size. */
#define SKARNMEM_RELEASE_KERN_BUFF 0x570B
/* Replaces the handle at the argument by its buffer's DMA address. */
#define SKARNMEM_GET_DMA_ADDRESS 0x570C
/* The board's device-side memory, when the device tree names it. */
#define VARDA_FPGA_SKARN_DEV_MEM_FILE "/dev/varda_fpga/skarn_dev_mem"
/* A placeholder without operations. */
#define VARDA_FPGA_SKARN_FILE "/dev/varda_fpga/skarn"

/* The hardware runtime: each maps its own region of the FPGA (open, mmap). */
#define VARDA_FPGA_HWRUNTIME_DIR "/dev/varda_fpga/hwruntime"
#define VARDA_FPGA_RSTN_FILE "/dev/varda_fpga/hwruntime/rstn"
#define VARDA_FPGA_CMD_IN_QUEUE_FILE "/dev/varda_fpga/hwruntime/cmd_in_queue"
#define VARDA_FPGA_CMD_OUT_QUEUE_FILE "/dev/varda_fpga/hwruntime/cmd_out_queue"
#define VARDA_FPGA_SPAWN_OUT_QUEUE_FILE "/dev/varda_fpga/hwruntime/spawn_out_queue"
#define VARDA_FPGA_SPAWN_IN_QUEUE_FILE "/dev/varda_fpga/hwruntime/spawn_in_queue"

#endif /* KORDO_FPGA_DEVICE_FILES_H */
