/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The core of the varda_fpga driver: every rule of its device files that
 * does not need the kernel itself.  Open counting, the bitinfo reads and
 * writes, the requests, the physical bases taken from the block, the
 * counter read, the bounds of every mapping, the DMA buffer registry and
 * the order of probe and remove.
 *
 * The core reaches its host only through struct vf_ops: module.c gives the
 * kernel's, the tests and the simulated board a user-space table.  The file
 * operations of the module are thin calls of the vf_* functions below.
 */
#ifndef VARDA_FPGA_CORE_H
#define VARDA_FPGA_CORE_H

#include "port.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VF_DRIVER_NAME "varda_fpga"

/* The oldest bitinfo version this driver reads, as its request answers. */
#define VF_BITINFO_SUPPORTED_VERSION 11
#define VF_BITINFO_SIZE 4096
#define VF_BITINFO_MAX_OPENS 1000

/* Requests, as user space sends them. */
#define VF_BITINFO_GET_SUPPORTED_VERSION 13
#define VF_HWCOUNTER_GET_ADDR 0x80044900u
#define VF_SKARNMEM_GET_LAST_KERN_BUFF 0x570A
#define VF_SKARNMEM_RELEASE_KERN_BUFF 0x570B
#define VF_SKARNMEM_GET_DMA_ADDRESS 0x570C

/* A skarn_mem buffer reports its size as a 32-bit word: it stays below 2 GiB. */
#define VF_DMA_MAX_SIZE 0x80000000ull

/* How often a counter read retries when its high word keeps moving. */
#define VF_COUNTER_READ_TRIES 8

enum vf_device {
	VF_SKARN_MEM,
	VF_SKARN_DEV_MEM,
	VF_BITINFO,
	VF_HWCOUNTER,
	VF_RSTN,
	VF_CMD_IN_QUEUE,
	VF_CMD_OUT_QUEUE,
	VF_SPAWN_OUT_QUEUE,
	VF_SPAWN_IN_QUEUE,
	VF_DEVICES
};

/* The hardware-runtime devices, in the order of their minors. */
#define VF_HWR_FIRST VF_RSTN
#define VF_HWR_DEVICES 5

/*
 * The probe steps' groups of device files, each created and destroyed
 * whole by the host (number region, class, device files, character
 * devices).  VF_GROUP_DEV_MEM is the second device of VF_GROUP_MEM's
 * region.
 */
enum vf_group {
	VF_GROUP_SKARN,
	VF_GROUP_MEM,
	VF_GROUP_DEV_MEM,
	VF_GROUP_BITINFO,
	VF_GROUP_HWCOUNTER,
	VF_GROUP_HWRUNTIME,
	VF_GROUPS
};

enum vf_log_level { VF_LOG_ERR, VF_LOG_WARN, VF_LOG_INFO };

/* The caller's mapping, as the core sees and completes it. */
#define VF_VMA_SHARED 0x1u
#define VF_VMA_WRITE 0x2u
#define VF_VMA_MAYWRITE 0x4u

struct vf_vma {
	/* Bytes, a whole number of pages. */
	uint64_t length;
	/* The mapping offset, in pages. */
	uint64_t pgoff;
	/* VF_VMA_*; the core may clear VF_VMA_MAYWRITE. */
	uint32_t flags;
	/* Set by the core: what the mapping's open and close callbacks pass back. */
	void *private_data;
	/* The host's own mapping (a struct vm_area_struct in the kernel). */
	void *host;
};

/* One skarn_mem buffer, from the host's descriptor cache. */
struct vf_buffer {
	void *cpu;
	uint32_t dma;
	uint32_t size;
	uint32_t handle;
	/* Mappings of the buffer that are still there. */
	uint32_t maps;
	/* No longer in the list: its memory goes with its last mapping. */
	bool released;
	struct vf_buffer *next, *prev;
};

struct vf_ops {
	/* Both answer the number of bytes not copied, as the kernel's do. */
	size_t (*to_user)(void *ctx, void vf_user *to, const void *from, size_t n);
	size_t (*from_user)(void *ctx, void *to, const void vf_user *from, size_t n);

	/* Device memory mapped into the kernel: words, blocks, a full barrier. */
	uint32_t (*io_read32)(void *ctx, const void vf_iomem *address);
	void (*io_read)(void *ctx, void *to, const void vf_iomem *from, size_t n);
	void (*io_write)(void *ctx, void vf_iomem *to, const void *from, size_t n);
	void (*io_zero)(void *ctx, void vf_iomem *to, size_t n);
	void (*io_barrier)(void *ctx);
	void vf_iomem *(*io_map)(void *ctx, uint64_t phys, uint64_t size);
	void (*io_unmap)(void *ctx, void vf_iomem *address);
	/* True when [phys, phys + size) holds any System RAM. */
	bool (*overlaps_ram)(void *ctx, uint64_t phys, uint64_t size);

	/* Coherent, zero-filled DMA memory with its bus address. */
	void *(*dma_alloc)(void *ctx, uint64_t size, uint64_t *dma);
	void (*dma_free)(void *ctx, uint64_t size, void *cpu, uint64_t dma);
	struct vf_buffer *(*buffer_alloc)(void *ctx);
	void (*buffer_free)(void *ctx, struct vf_buffer *buffer);

	/* Map physical memory, or a DMA buffer, at the start of the mapping. */
	int (*map_phys)(void *ctx, struct vf_vma *vma, uint64_t phys, uint64_t size);
	int (*map_dma)(void *ctx, struct vf_vma *vma, struct vf_buffer *buffer);

	/* CAP_SYS_ADMIN in the calling process. */
	bool (*capable_admin)(void *ctx);
	void (*log)(void *ctx, enum vf_log_level level, const char *format, ...) VF_PRINTF(3, 4);

	/* The device tree's region behind a phandle property of the device:
	 * 0, -ENOENT without the node, another error when its "reg" cannot be
	 * read. */
	int (*find_region)(void *ctx, const char *phandle, uint64_t *phys, uint64_t *size);
	/* A group of device files, created whole or not at all (the host prints
	 * its own messages), and destroyed. */
	int (*add_group)(void *ctx, enum vf_group group);
	void (*remove_group)(void *ctx, enum vf_group group);
};

struct vf_driver {
	const struct vf_ops *ops;
	void *ctx;
	uint64_t page_size;
	/* What the bitinfo request answers; VF_BITINFO_SUPPORTED_VERSION. */
	uint32_t bitinfo_supported_version;

	vf_counter_t opens[VF_DEVICES];
	bool groups[VF_GROUPS];

	/* The bitstream information's block RAM, or none. */
	void vf_iomem *bitinfo;
	uint64_t bitinfo_phys, bitinfo_size;

	/* The board's device-side memory, when the device tree names it. */
	bool has_dev_mem;
	uint64_t dev_mem_phys, dev_mem_size;

	/* Taken from the block at each open of the device. */
	uint64_t hwr_phys[VF_HWR_DEVICES];
	uint64_t hwr_size[VF_HWR_DEVICES];
	uint32_t hwcounter_phys;
	void vf_iomem *hwcounter;

	/* The buffer registry, owned by skarn_mem's single holder. */
	vf_mutex_t lock;
	struct vf_buffer *buffers;
	uint32_t last_handle;
	uint32_t next_handle;
};

void vf_init(struct vf_driver *drv, const struct vf_ops *ops, void *ctx, uint64_t page_size);
void vf_destroy(struct vf_driver *drv);

/* The device's name in messages. */
const char *vf_device_name(enum vf_device dev);
int vf_device_limit(enum vf_device dev);

/* Every step in order, whatever the others did; a failure undoes the steps
 * that succeeded, in reverse order, and is the answer. */
int vf_probe(struct vf_driver *drv);
void vf_remove(struct vf_driver *drv);

/* The file operations. */
int vf_open(struct vf_driver *drv, enum vf_device dev);
int vf_release(struct vf_driver *drv, enum vf_device dev);
ssize_t vf_read(struct vf_driver *drv, enum vf_device dev, void vf_user *buffer, size_t count,
		int64_t *position);
ssize_t vf_write(struct vf_driver *drv, enum vf_device dev, const void vf_user *buffer,
		 size_t count, int64_t *position);
long vf_ioctl(struct vf_driver *drv, enum vf_device dev, unsigned int request,
	      void vf_user *argument);
int vf_mmap(struct vf_driver *drv, enum vf_device dev, struct vf_vma *vma);

/* The callbacks of a skarn_mem mapping: a copy made (fork), and a mapping gone. */
void vf_vma_open(struct vf_driver *drv, void *private_data);
void vf_vma_close(struct vf_driver *drv, void *private_data);

/* The length of the region a mapping of the device may cover (0: none),
 * as open recorded it. */
uint64_t vf_map_bound(struct vf_driver *drv, enum vf_device dev);

#ifdef __cplusplus
}
#endif

#endif /* VARDA_FPGA_CORE_H */
