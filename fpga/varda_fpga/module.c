// SPDX-License-Identifier: GPL-2.0
/*
 * varda_fpga: the platform driver of the Varda FPGA board.  This file is the
 * kernel's side only: the device-tree match, the number regions, classes,
 * device files and character devices, and the kernel's table of operations
 * for core.c, which holds every rule of the device files.
 *
 * Built with VARDA_FPGA_TEST_DEVICE (never shipped), the module also
 * registers a platform device of its own name, so that it binds on a machine
 * without a device tree (the x86 boot test).
 */
#include <linux/cdev.h>
#include <linux/device.h>
#include <linux/dma-mapping.h>
#include <linux/fs.h>
#include <linux/io.h>
#include <linux/ioport.h>
#include <linux/mm.h>
#include <linux/module.h>
#include <linux/of.h>
#include <linux/platform_device.h>
#include <linux/slab.h>
#include <linux/uaccess.h>

#include "core.h"

/* The device files, by probe group; minors count within their group's region. */
#define VF_PLACEHOLDER (-1)

// Binds a board and turns the rows of this table into character devices, leaving the rules of the
// files to the core. Probe allocates one struct varda_fpga and starts the core, which calls back
// through vf_kernel_ops to add and remove whole groups of files. An open finds its vf_chardev from
// the inode's cdev and keeps it in private_data, where later file operations and mapping callbacks
// find the core and the device. A row's index is also its slot in files[], and a group's files go
// before the class and number region they use.
static const struct vf_file_info {
	const char *path;
	const char *name;
	enum vf_group group;
	unsigned int minor;
	int dev;
} vf_files[] = {
	{ "varda_fpga/skarn", "skarn", VF_GROUP_SKARN, 0, VF_PLACEHOLDER },
	{ "varda_fpga/skarn_mem", "skarn_mem", VF_GROUP_MEM, 0, VF_SKARN_MEM },
	{ "varda_fpga/skarn_dev_mem", "skarn_dev_mem", VF_GROUP_DEV_MEM, 1, VF_SKARN_DEV_MEM },
	{ "varda_fpga/bitinfo", "bitinfo", VF_GROUP_BITINFO, 0, VF_BITINFO },
	{ "varda_fpga/hwcounter", "hwcounter", VF_GROUP_HWCOUNTER, 0, VF_HWCOUNTER },
	{ "varda_fpga/hwruntime/rstn", "rstn", VF_GROUP_HWRUNTIME, 0, VF_RSTN },
	{ "varda_fpga/hwruntime/cmd_in_queue", "cmd_in_queue", VF_GROUP_HWRUNTIME, 1,
	  VF_CMD_IN_QUEUE },
	{ "varda_fpga/hwruntime/cmd_out_queue", "cmd_out_queue", VF_GROUP_HWRUNTIME, 2,
	  VF_CMD_OUT_QUEUE },
	{ "varda_fpga/hwruntime/spawn_out_queue", "spawn_out_queue", VF_GROUP_HWRUNTIME, 3,
	  VF_SPAWN_OUT_QUEUE },
	{ "varda_fpga/hwruntime/spawn_in_queue", "spawn_in_queue", VF_GROUP_HWRUNTIME, 4,
	  VF_SPAWN_IN_QUEUE },
};

// Also sizes files[] in struct varda_fpga, so one index is valid in both arrays.
#define VF_FILES ARRAY_SIZE(vf_files)

/*
 * Each group's region and class, and its messages (after "<varda_fpga> ";
 * with_name adds ": '<device>'").  VF_GROUP_DEV_MEM lives in
 * VF_GROUP_MEM's region and class.
 */
static const struct vf_group_info {
	// Names the number region as well as the class. NULL marks a group that has neither of its
	// own.
	const char *class_name;
	// Must exceed the highest minor of any row placed in the region: skarn_dev_mem's minor 1 is
	// why VF_GROUP_MEM reserves 2.
	unsigned int minors;
	const char *no_region, *no_class, *no_device, *no_cdev;
	bool with_name;
} vf_groups[VF_GROUPS] = {
	[VF_GROUP_SKARN] = { "varda_fpga_skarn", 1,
			     "Could not allocate region for skarn device",
			     "Could not create skarn device class",
			     "Could not create skarn device",
			     "Could not add skarn device", false },
	[VF_GROUP_MEM] = { "varda_fpga_mem", 2,
			   "Could not allocate region for skarn_mem device",
			   "Could not create skarn_mem device class",
			   "Could not create skarn_mem device",
			   "Could not add skarn_mem device", false },
	[VF_GROUP_DEV_MEM] = { NULL, 0, NULL, NULL,
			       "Error mapping device address space",
			       "Could not add skarn_dev_mem device", false },
	[VF_GROUP_BITINFO] = { "varda_fpga_bitinfo", 1,
			       "Could not allocate region for bitstream info devices",
			       "Could not create bitstream info device class",
			       "Could not create bitstream info device",
			       "Could not add bitstream info device", true },
	[VF_GROUP_HWCOUNTER] = { "varda_fpga_hwcounter", 1,
				 "Could not allocate region for hw instrumentation devices",
				 "Could not create hw instrumentation device class",
				 "Could not create hw instrumentation raw device",
				 "Could not create hw instrumentation raw device", false },
	[VF_GROUP_HWRUNTIME] = { "varda_fpga_hwr", VF_HWR_DEVICES,
				 "Could not allocate region for taskmanager devices",
				 "Could not create hwruntime device class",
				 "Could not create hwruntime device",
				 "Could not create hwruntime device", true },
};

// The cdev is embedded, not pointed to, because open gets back to this struct from the cdev's
// address with container_of.
struct vf_chardev {
	struct cdev cdev;
	// NULL while the file does not exist. Rollback and removal test this to decide whether there
	// is anything to undo.
	struct device *device;
	struct varda_fpga *fpga;
	// An enum vf_device value, or VF_PLACEHOLDER for a file whose operations never reach the core.
	int dev;
};

/* One bound board. */
struct varda_fpga {
	struct platform_device *pdev;
	// Embedded, so it lives exactly as long as the board. Its ctx points back to the enclosing
	// struct.
	struct vf_driver core;
	// Exists only while VF_GROUP_MEM is added. Descriptors must all be back in it before that
	// group is removed.
	struct kmem_cache *buffer_cache;
	/* By group; VF_GROUP_DEV_MEM uses VF_GROUP_MEM's. */
	dev_t region[VF_GROUPS];
	struct class *class[VF_GROUPS];
	struct vf_chardev files[VF_FILES];
};

#ifdef VARDA_FPGA_TEST_DEVICE
static struct platform_device *vf_test_device;
#endif

/* ---- The kernel's table of operations ---- */

static size_t vf_copy_to_user(void *ctx, void __user *to, const void *from, size_t n)
{
	// The result is the number of bytes left over, not an errno: 4096 asked for and 4000 copied
	// gives 96, and 0 means success.
	return copy_to_user(to, from, n);
}

static size_t vf_copy_from_user(void *ctx, void *to, const void __user *from, size_t n)
{
	return copy_from_user(to, from, n);
}

static u32 vf_read32(void *ctx, const void __iomem *address)
{
	return readl(address);
}

static void vf_read_block(void *ctx, void *to, const void __iomem *from, size_t n)
{
	memcpy_fromio(to, from, n);
}

static void vf_write_block(void *ctx, void __iomem *to, const void *from, size_t n)
{
	memcpy_toio(to, from, n);
}

static void vf_zero_block(void *ctx, void __iomem *to, size_t n)
{
	memset_io(to, 0, n);
}

static void vf_barrier(void *ctx)
{
	mb();
}

static void __iomem *vf_ioremap(void *ctx, u64 phys, u64 size)
{
	// Casting ~0 gives the largest phys_addr_t, so where that type has 32 bits a base of
	// 0x100000000 is refused instead of being cut to 0.
	if (phys > (phys_addr_t)~0 || size == 0 || size > ULONG_MAX)
		return NULL;
	return ioremap(phys, size);
}

static void vf_iounmap(void *ctx, void __iomem *address)
{
	iounmap(address);
}

static bool vf_overlaps_ram(void *ctx, u64 phys, u64 size)
{
	// Must come first: with a size of 0, the size - 1 below would wrap to the largest 64-bit
	// value.
	if (size == 0)
		return false;
	/* A range the resource tree cannot express may hold anything. */
	if (phys > (resource_size_t)~0 || size - 1 > (resource_size_t)~0 - phys)
		return true;
	// A range only partly in RAM gives REGION_MIXED, so comparing with REGION_DISJOINT counts
	// partial overlap as overlap too.
	return region_intersects(phys, size, IORESOURCE_SYSTEM_RAM, IORES_DESC_NONE) !=
	       REGION_DISJOINT;
}

static void *vf_dma_alloc(void *ctx, u64 size, u64 *dma)
{
	struct varda_fpga *fpga = ctx;
	// dma_addr_t may be narrower than the core's u64, so the API writes to a local of its own type
	// and the value is widened afterwards.
	dma_addr_t handle;
	void *cpu;

	// GFP_KERNEL may sleep, so the core must not call this with a spinlock held.
	cpu = dma_alloc_coherent(&fpga->pdev->dev, size, &handle, GFP_KERNEL);
	*dma = handle;
	return cpu;
}

static void vf_dma_free(void *ctx, u64 size, void *cpu, u64 dma)
{
	struct varda_fpga *fpga = ctx;

	// The size, kernel address and bus address must be those of the allocation.
	dma_free_coherent(&fpga->pdev->dev, size, cpu, dma);
}

static struct vf_buffer *vf_buffer_alloc(void *ctx)
{
	struct varda_fpga *fpga = ctx;

	// The cache does not clear its objects, so a new descriptor's fields hold nothing meaningful
	// until they are set.
	return kmem_cache_alloc(fpga->buffer_cache, GFP_KERNEL);
}

static void vf_buffer_free(void *ctx, struct vf_buffer *buffer)
{
	struct varda_fpga *fpga = ctx;

	kmem_cache_free(fpga->buffer_cache, buffer);
}

#ifdef CONFIG_X86
/*
 * x86 does not export phys_mem_access_prot.  What it does for a range that
 * is not RAM, and the core maps nothing else from the block: /dev/mem's
 * uncached access, never encrypted.
 */
static pgprot_t vf_phys_prot(struct file *file, unsigned long pfn, unsigned long size,
			     pgprot_t prot)
{
	return pgprot_decrypted(pgprot_noncached(prot));
}
#else
// Other architectures choose the protection themselves from the page frame, with the helper that
// /dev/mem uses.
#define vf_phys_prot phys_mem_access_prot
#endif

static int vf_map_phys(void *ctx, struct vf_vma *v, u64 phys, u64 size)
{
	struct vm_area_struct *vma = v->host;
	// The shift drops any offset within a page: with 4 KiB pages, 0x80001234 becomes frame
	// 0x80001, and the mapping starts at 0x80001000.
	unsigned long pfn = phys >> PAGE_SHIFT;

	// Set before the remap, because the page table entries are written with this protection.
	vma->vm_page_prot = vf_phys_prot(vma->vm_file, pfn, size, vma->vm_page_prot);
	return remap_pfn_range(vma, vma->vm_start, pfn, size, vma->vm_page_prot);
}

/*
 * The DMA API maps a coherent buffer with the protection it needs:
 * uncached for a device that does not snoop the caches, as on the ARM
 * boards.  Its pages need not be those of its kernel address (remapped
 * contiguous memory), so they are not taken from it.
 */
static int vf_map_dma(void *ctx, struct vf_vma *v, struct vf_buffer *buffer)
{
	struct varda_fpga *fpga = ctx;

	return dma_mmap_coherent(&fpga->pdev->dev, v->host, buffer->cpu, buffer->dma,
				 buffer->size);
}

static bool vf_capable_admin(void *ctx)
{
	return capable(CAP_SYS_ADMIN);
}

// Passes the caller's format and arguments to a single printk through %pV, so the message is not
// split into pieces that other output could separate.
static __printf(3, 4) void vf_log(void *ctx, enum vf_log_level level, const char *format, ...)
{
	struct va_format vaf;
	va_list args;

	va_start(args, format);
	vaf.fmt = format;
	vaf.va = &args;
	switch (level) {
	case VF_LOG_ERR:
		pr_err("%pV", &vaf);
		break;
	case VF_LOG_WARN:
		pr_warn("%pV", &vaf);
		break;
	default:
		pr_info("%pV", &vaf);
		break;
	}
	va_end(args);
}

/* The "reg" of the node a phandle property names: two 32-bit cells. */
static int vf_find_region(void *ctx, const char *phandle, u64 *phys, u64 *size)
{
	struct varda_fpga *fpga = ctx;
	struct device_node *node;
	u32 reg[2];
	int ret;

	// Takes a reference on the node, which has to be dropped on both the success and the error
	// path.
	node = of_parse_phandle(fpga->pdev->dev.of_node, phandle, 0);
	if (!node)
		return -ENOENT;
	ret = of_property_read_u32_array(node, "reg", reg, ARRAY_SIZE(reg));
	// The cells are already copied into reg, so the node can go before ret is examined. A "reg" of
	// <0x80000000 0x10000> gives phys 0x80000000 and size 0x10000.
	of_node_put(node);
	if (ret)
		return ret < 0 ? ret : -EINVAL;
	*phys = reg[0];
	*size = reg[1];
	return 0;
}

// Declared ahead because the table below needs them, while their definitions need the file
// operations that follow it.
static int vf_add_group(void *ctx, enum vf_group group);
static void vf_remove_group(void *ctx, enum vf_group group);

static const struct vf_ops vf_kernel_ops = {
	.to_user = vf_copy_to_user,
	.from_user = vf_copy_from_user,
	.io_read32 = vf_read32,
	.io_read = vf_read_block,
	.io_write = vf_write_block,
	.io_zero = vf_zero_block,
	.io_barrier = vf_barrier,
	.io_map = vf_ioremap,
	.io_unmap = vf_iounmap,
	.overlaps_ram = vf_overlaps_ram,
	.dma_alloc = vf_dma_alloc,
	.dma_free = vf_dma_free,
	.buffer_alloc = vf_buffer_alloc,
	.buffer_free = vf_buffer_free,
	.map_phys = vf_map_phys,
	.map_dma = vf_map_dma,
	.capable_admin = vf_capable_admin,
	.log = vf_log,
	.find_region = vf_find_region,
	.add_group = vf_add_group,
	.remove_group = vf_remove_group,
};

/* ---- File operations ---- */

static struct vf_driver *vf_core_of(struct file *file)
{
	// Valid only after vf_fop_open has stored the vf_chardev here. Mapping callbacks may rely on
	// it as well, since a mapping holds its file open.
	struct vf_chardev *c = file->private_data;

	return &c->fpga->core;
}

static int vf_dev_of(struct file *file)
{
	struct vf_chardev *c = file->private_data;

	return c->dev;
}

static int vf_fop_open(struct inode *inode, struct file *file)
{
	struct vf_chardev *c = container_of(inode->i_cdev, struct vf_chardev, cdev);

	// Stored before the core is asked. If vf_open refuses, the kernel discards the file without
	// calling release, so vf_release runs only for opens that succeeded.
	file->private_data = c;
	return vf_open(&c->fpga->core, c->dev);
}

static int vf_fop_release(struct inode *inode, struct file *file)
{
	return vf_release(vf_core_of(file), vf_dev_of(file));
}

static ssize_t vf_fop_read(struct file *file, char __user *buffer, size_t count, loff_t *pos)
{
	// The core works on a copy of its own integer type. The copy is written back whatever the
	// result, so the core alone decides whether the position moves.
	s64 position = *pos;
	ssize_t ret;

	ret = vf_read(vf_core_of(file), vf_dev_of(file), buffer, count, &position);
	*pos = position;
	return ret;
}

static ssize_t vf_fop_write(struct file *file, const char __user *buffer, size_t count,
			    loff_t *pos)
{
	s64 position = *pos;
	ssize_t ret;

	ret = vf_write(vf_core_of(file), vf_dev_of(file), buffer, count, &position);
	*pos = position;
	return ret;
}

static long vf_fop_ioctl(struct file *file, unsigned int request, unsigned long argument)
{
	return vf_ioctl(vf_core_of(file), vf_dev_of(file), request, (void __user *)argument);
}

// The kernel calls this when a mapping is duplicated, not for the one that mmap has just made.
static void vf_vm_open(struct vm_area_struct *vma)
{
	vf_vma_open(vf_core_of(vma->vm_file), vma->vm_private_data);
}

static void vf_vm_close(struct vm_area_struct *vma)
{
	vf_vma_close(vf_core_of(vma->vm_file), vma->vm_private_data);
}

/* A buffer is handed out and taken back as one piece. */
static int vf_vm_may_split(struct vm_area_struct *vma, unsigned long address)
{
	// Unmapping or reprotecting only part of a buffer would need a split and so fails: the first
	// page of a 16 KiB mapping cannot go alone, but the whole mapping can.
	return -EINVAL;
}

// Refuses to move a buffer mapping to another address.
static int vf_vm_mremap(struct vm_area_struct *vma)
{
	return -EINVAL;
}

static const struct vm_operations_struct vf_buffer_vm_ops = {
	.open = vf_vm_open,
	.close = vf_vm_close,
	.may_split = vf_vm_may_split,
	.mremap = vf_vm_mremap,
};

static int vf_fop_mmap(struct file *file, struct vm_area_struct *vma)
{
	// Members not named here start as zero, so private_data stays NULL unless the core sets it.
	struct vf_vma v = {
		.length = vma->vm_end - vma->vm_start,
		.pgoff = vma->vm_pgoff,
		.flags = ((vma->vm_flags & VM_SHARED) ? VF_VMA_SHARED : 0) |
			 ((vma->vm_flags & VM_WRITE) ? VF_VMA_WRITE : 0) |
			 ((vma->vm_flags & VM_MAYWRITE) ? VF_VMA_MAYWRITE : 0),
		.host = vma,
	};
	int ret;

	ret = vf_mmap(vf_core_of(file), vf_dev_of(file), &v);
	// Nothing has been changed in the vma by this function yet, so a refused mapping gets no
	// callbacks and no close for the core to balance.
	if (ret)
		return ret;
	// Without VM_MAYWRITE, a later mprotect cannot make a read-only mapping writable.
	if (!(v.flags & VF_VMA_MAYWRITE))
		vma->vm_flags &= ~VM_MAYWRITE;
	// Only a mapping that the core tracks gets the callbacks. Others keep the default behaviour
	// and may be split.
	if (v.private_data) {
		vma->vm_private_data = v.private_data;
		vma->vm_ops = &vf_buffer_vm_ops;
	}
	return 0;
}

// With no handlers the file can be opened, but reads, writes, requests and mappings all fail in
// the kernel before any driver code runs.
static const struct file_operations vf_placeholder_fops = {
	.owner = THIS_MODULE,
};

// Shared by every file except the placeholder; the device number kept in vf_chardev tells the core
// which one is meant. compat_ptr_ioctl converts a 32-bit process's pointer argument and then calls
// the same ioctl handler.
static const struct file_operations vf_fops = {
	.owner = THIS_MODULE,
	.open = vf_fop_open,
	.release = vf_fop_release,
	.read = vf_fop_read,
	.write = vf_fop_write,
	.unlocked_ioctl = vf_fop_ioctl,
	.compat_ioctl = compat_ptr_ioctl,
	.mmap = vf_fop_mmap,
	.llseek = default_llseek,
};

/* ---- Device files ---- */

/* Anyone may read the block; the rest is for the group that udev gives it. */
static char *vf_devnode_bitinfo(struct device *dev, umode_t *mode)
{
	// Some callers want only the node's name and pass no mode. Returning NULL keeps the default
	// name, which comes from the path in vf_files.
	if (mode)
		*mode = 0644;
	return NULL;
}

static char *vf_devnode(struct device *dev, umode_t *mode)
{
	if (mode)
		*mode = 0660;
	return NULL;
}

static void vf_group_error(enum vf_group group, const char *message, const char *name)
{
	if (vf_groups[group].with_name)
		pr_err("<%s> %s: '%s'\n", VF_DRIVER_NAME, message, name);
	else
		pr_err("<%s> %s\n", VF_DRIVER_NAME, message);
}

static void vf_remove_file(struct varda_fpga *fpga, unsigned int i)
{
	struct vf_chardev *c = &fpga->files[i];

	// Class and number are read from the device itself, so this also works for skarn_dev_mem,
	// which lives in another group's class. The file disappears before its cdev does.
	device_destroy(c->device->class, c->device->devt);
	cdev_del(&c->cdev);
	c->device = NULL;
}

/* The character device first, so that no file shows before it opens. */
static int vf_add_file(struct varda_fpga *fpga, unsigned int i, enum vf_group region)
{
	const struct vf_file_info *info = &vf_files[i];
	struct vf_chardev *c = &fpga->files[i];
	// Minors are the low bits of a dev_t, so adding works within the reserved range: a region
	// starting at 240:0 puts skarn_dev_mem at 240:1.
	dev_t devt = fpga->region[region] + info->minor;
	int ret;

	// Both fields must be set before cdev_add, since an open can arrive as soon as that succeeds
	// and reads them at once.
	c->fpga = fpga;
	c->dev = info->dev;
	// cdev_init clears the whole cdev, so the owner has to be assigned after it.
	cdev_init(&c->cdev, info->dev == VF_PLACEHOLDER ? &vf_placeholder_fops : &vf_fops);
	c->cdev.owner = THIS_MODULE;
	ret = cdev_add(&c->cdev, devt, 1);
	if (ret) {
		vf_group_error(info->group, vf_groups[info->group].no_cdev, info->name);
		return ret;
	}
	c->device = device_create(fpga->class[region], &fpga->pdev->dev, devt, NULL, "%s",
				  info->path);
	if (IS_ERR(c->device)) {
		ret = PTR_ERR(c->device);
		// An error pointer left here would look like an existing file to the removal code.
		c->device = NULL;
		vf_group_error(info->group, vf_groups[info->group].no_device, info->name);
		cdev_del(&c->cdev);
		return ret;
	}
	return 0;
}

/* Adds the group's files; on a failure none of them is left. */
static int vf_add_files(struct varda_fpga *fpga, enum vf_group group, enum vf_group region)
{
	unsigned int i, added;
	int ret;

	for (i = 0; i < VF_FILES; i++) {
		if (vf_files[i].group != group)
			continue;
		ret = vf_add_file(fpga, i, region);
		if (ret)
			goto err_files;
	}
	return 0;

err_files:
	// Stops short of i, because vf_add_file has already cleaned up after its own failure. If
	// cmd_out_queue (index 7) fails, rstn and cmd_in_queue (5 and 6) are removed, and other
	// groups' rows are skipped.
	for (added = 0; added < i; added++)
		if (vf_files[added].group == group && fpga->files[added].device)
			vf_remove_file(fpga, added);
	return ret;
}

static void vf_remove_files(struct varda_fpga *fpga, enum vf_group group)
{
	unsigned int i = VF_FILES;

	// Counts down to remove files in the reverse order of their creation. The test comes before
	// the decrement takes effect, so index 0 is visited and the unsigned counter ends the loop
	// before it can wrap into use.
	while (i-- > 0)
		if (vf_files[i].group == group && fpga->files[i].device)
			vf_remove_file(fpga, i);
}

static int vf_add_dev_mem(struct varda_fpga *fpga)
{
	// VF_GROUP_MEM must already be added, as its region and class are used, and must not be
	// removed before this group.
	return vf_add_files(fpga, VF_GROUP_DEV_MEM, VF_GROUP_MEM);
}

static int vf_add_class_group(struct varda_fpga *fpga, enum vf_group group)
{
	const struct vf_group_info *info = &vf_groups[group];
	int ret;

	// Asks for any free major, with minors from 0. The result is the base to which each file's
	// minor is added.
	ret = alloc_chrdev_region(&fpga->region[group], 0, info->minors, info->class_name);
	if (ret) {
		pr_err("<%s> %s\n", VF_DRIVER_NAME, info->no_region);
		return ret;
	}
	fpga->class[group] = class_create(THIS_MODULE, info->class_name);
	if (IS_ERR(fpga->class[group])) {
		ret = PTR_ERR(fpga->class[group]);
		pr_err("<%s> %s\n", VF_DRIVER_NAME, info->no_class);
		goto err_region;
	}
	// Must be set before any device is created in the class, because the node's mode is asked for
	// at that moment.
	fpga->class[group]->devnode =
		group == VF_GROUP_BITINFO ? vf_devnode_bitinfo : vf_devnode;

	if (group == VF_GROUP_MEM) {
		/* The interface carries bus addresses as 32-bit words. */
		ret = dma_set_coherent_mask(&fpga->pdev->dev, DMA_BIT_MASK(32));
		if (ret) {
			pr_err("<%s> Could not set a 32-bit DMA mask\n", VF_DRIVER_NAME);
			goto err_class;
		}
		// Created before the files, since skarn_mem could be opened and asked for a buffer as soon
		// as it shows.
		fpga->buffer_cache = kmem_cache_create("DMA buffer descriptor cache",
						       sizeof(struct vf_buffer), 0, 0, NULL);
		if (!fpga->buffer_cache) {
			ret = -ENOMEM;
			pr_err("<%s> Could not create the DMA buffer descriptor cache\n",
			       VF_DRIVER_NAME);
			goto err_class;
		}
	}

	ret = vf_add_files(fpga, group, group);
	if (ret)
		goto err_cache;
	return 0;

// The labels fall through, undoing the steps in reverse from the point of failure. Files need no
// step here, as vf_add_files leaves none behind.
err_cache:
	if (group == VF_GROUP_MEM) {
		kmem_cache_destroy(fpga->buffer_cache);
		fpga->buffer_cache = NULL;
	}
err_class:
	class_destroy(fpga->class[group]);
	fpga->class[group] = NULL;
err_region:
	unregister_chrdev_region(fpga->region[group], info->minors);
	return ret;
}

static void vf_remove_class_group(struct varda_fpga *fpga, enum vf_group group)
{
	// Files go first, so that nobody can open one and ask for a descriptor while the cache, class
	// and region are taken down.
	vf_remove_files(fpga, group);
	if (group == VF_GROUP_MEM) {
		kmem_cache_destroy(fpga->buffer_cache);
		fpga->buffer_cache = NULL;
	}
	class_destroy(fpga->class[group]);
	fpga->class[group] = NULL;
	unregister_chrdev_region(fpga->region[group], vf_groups[group].minors);
}

static int vf_add_group(void *ctx, enum vf_group group)
{
	struct varda_fpga *fpga = ctx;

	if (group == VF_GROUP_DEV_MEM)
		return vf_add_dev_mem(fpga);
	return vf_add_class_group(fpga, group);
}

static void vf_remove_group(void *ctx, enum vf_group group)
{
	struct varda_fpga *fpga = ctx;

	if (group == VF_GROUP_DEV_MEM)
		vf_remove_files(fpga, group);
	else
		vf_remove_class_group(fpga, group);
}

/* ---- The platform driver ---- */

static int vf_platform_probe(struct platform_device *pdev)
{
	struct varda_fpga *fpga;
	int ret;

	// Zeroing matters: a NULL device in each slot of files[] means that the file has not been
	// created.
	fpga = kzalloc(sizeof(*fpga), GFP_KERNEL);
	if (!fpga)
		return -ENOMEM;
	// Needed before vf_probe, whose callbacks use the platform device for the device tree, DMA and
	// the new device files.
	fpga->pdev = pdev;
	vf_init(&fpga->core, &vf_kernel_ops, fpga, PAGE_SIZE);
	ret = vf_probe(&fpga->core);
	if (ret)
		goto err_core;
	// Only remove reads this. File operations reach the board through its cdev, so files opened
	// during the probe do not depend on it.
	platform_set_drvdata(pdev, fpga);
	return 0;

// vf_probe has already undone its own steps, so vf_remove is not called here.
err_core:
	vf_destroy(&fpga->core);
	kfree(fpga);
	return ret;
}

static int vf_platform_remove(struct platform_device *pdev)
{
	struct varda_fpga *fpga = platform_get_drvdata(pdev);

	// Takes the device files away first; the core state and the memory that holds their cdevs go
	// after.
	vf_remove(&fpga->core);
	vf_destroy(&fpga->core);
	kfree(fpga);
	return 0;
}

static const struct of_device_id vf_of_match[] = {
	{ .compatible = "varda-at-fpga" },
	{ }
};
MODULE_DEVICE_TABLE(of, vf_of_match);

/*
 * No unbinding through sysfs: remove then runs only when the module goes,
 * which no open file or mapping allows (each holds the module), so no file
 * operation can reach a board that is gone.
 */
static struct platform_driver vf_platform_driver = {
	.probe = vf_platform_probe,
	.remove = vf_platform_remove,
	.driver = {
		.name = VF_DRIVER_NAME,
		.of_match_table = vf_of_match,
		.suppress_bind_attrs = true,
	},
};

static int __init vf_module_init(void)
{
	int ret;

	// Succeeds even when no board is present or a probe fails, so loading the module does not
	// prove that a board was bound.
	ret = platform_driver_register(&vf_platform_driver);
	if (ret)
		return ret;
#ifdef VARDA_FPGA_TEST_DEVICE
	// Matches by name rather than by compatible string, so the probe runs without a device tree
	// node.
	vf_test_device = platform_device_register_simple(VF_DRIVER_NAME, PLATFORM_DEVID_NONE,
							 NULL, 0);
	if (IS_ERR(vf_test_device)) {
		ret = PTR_ERR(vf_test_device);
		goto err_driver;
	}
#endif
	return 0;

#ifdef VARDA_FPGA_TEST_DEVICE
err_driver:
	platform_driver_unregister(&vf_platform_driver);
	return ret;
#endif
}

static void __exit vf_module_exit(void)
{
#ifdef VARDA_FPGA_TEST_DEVICE
	// Unregistering the device runs the driver's remove, so it is done while the driver is still
	// registered.
	platform_device_unregister(vf_test_device);
#endif
	platform_driver_unregister(&vf_platform_driver);
}

module_init(vf_module_init);
module_exit(vf_module_exit);

MODULE_DESCRIPTION("varda_fpga: device files of the Varda FPGA board's bitstream information, hardware queues, counter and DMA memory");
MODULE_LICENSE("GPL");
