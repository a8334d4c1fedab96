// SPDX-License-Identifier: GPL-2.0
/*
 * The varda_fpga driver's rules, over its table of operations (core.h).
 *
 * Locking: the open counters are atomic; the buffer registry (list, last
 * handle, handle numbers) is under drv->lock.  No user copy is made with the
 * lock held: a fault on the user's memory takes the mm's lock, which the
 * kernel already holds around mmap when mmap takes ours.
 */
#include "core.h"

/* Word offsets of the bitstream-information block. */
#define BI_ACC_COUNT 1
// These offsets count 32-bit words: bitinfo_word multiplies by 4, so word 7 is read at byte 28 of
// the block.
#define BI_CMD_IN_ADDR 7
#define BI_CMD_IN_LEN 9
#define BI_CMD_OUT_ADDR 10
#define BI_CMD_OUT_LEN 12
#define BI_SPAWN_IN_ADDR 13
#define BI_SPAWN_IN_LEN 15
#define BI_SPAWN_OUT_ADDR 16
#define BI_SPAWN_OUT_LEN 18
#define BI_MANAGED_RSTN_ADDR 19
#define BI_HWCOUNTER_ADDR 21

/* Bytes of one hardware-queue entry. */
#define QUEUE_ENTRY 8
/* Bytes of the free-running counter: low word, then high word. */
#define COUNTER_SIZE 8
/* Bounce buffer of the bitinfo copies, on the stack. */
#define CHUNK 256

// The drv argument is evaluated twice, so pass a plain pointer without side effects.
#define LOG(drv, level, ...) ((drv)->ops->log((drv)->ctx, (level), __VA_ARGS__))

// Indexed by enum vf_device. The limit is how many opens may be held at once, enforced by vf_open.
// A device added to the enum without an entry here would get a null name and a limit of 0.
static const struct {
	const char *name;
	int limit;
} devices[VF_DEVICES] = {
	[VF_SKARN_MEM] = { "varda_fpga_mem", 1 },
	[VF_SKARN_DEV_MEM] = { "skarn_dev_mem", 1 },
	[VF_BITINFO] = { "bitinfo", VF_BITINFO_MAX_OPENS },
	[VF_HWCOUNTER] = { "hwcounter", 1 },
	[VF_RSTN] = { "rstn", 1 },
	[VF_CMD_IN_QUEUE] = { "cmd_in_queue", 1 },
	[VF_CMD_OUT_QUEUE] = { "cmd_out_queue", 1 },
	[VF_SPAWN_OUT_QUEUE] = { "spawn_out_queue", 1 },
	[VF_SPAWN_IN_QUEUE] = { "spawn_in_queue", 1 },
};

const char *vf_device_name(enum vf_device dev)
{
	return devices[dev].name;
}

int vf_device_limit(enum vf_device dev)
{
	return devices[dev].limit;
}

// Relies on the hardware-runtime devices being consecutive in the enum from VF_HWR_FIRST on,
// because dev - VF_HWR_FIRST also indexes hwr_phys and hwr_size.
static bool is_hwr(enum vf_device dev)
{
	return dev >= VF_HWR_FIRST && dev < VF_HWR_FIRST + VF_HWR_DEVICES;
}

/* a * b, or UINT64_MAX when that does not fit (no 64-bit division on ARM). */
static uint64_t mul_sat(uint64_t a, uint64_t b)
{
	uint64_t product;

	// Saturating keeps a product that does not fit from wrapping round to a small, plausible size.
	// A saturated value stays saturated through a further non-zero factor and through page_round.
	if (__builtin_mul_overflow(a, b, &product))
		return UINT64_MAX;
	return product;
}

/* Rounded up to whole pages, or UINT64_MAX when that does not fit. */
static uint64_t page_round(const struct vf_driver *drv, uint64_t length)
{
	// The mask works only for a page size that is a power of two. With 4096, a length of 4097
	// gives (4097 + 4095) & ~4095 = 8192, while 0 stays 0, which vf_mmap refuses as a bound.
	uint64_t mask = drv->page_size - 1;

	if (length > UINT64_MAX - mask)
		return UINT64_MAX;
	return (length + mask) & ~mask;
}

/* A word of the block through the kernel's mapping, then a full barrier. */
static uint32_t bitinfo_word(struct vf_driver *drv, unsigned int index)
{
	// The block must be mapped here: vf_open refuses the devices that need these words while
	// drv->bitinfo is null.
	uint32_t word = drv->ops->io_read32(drv->ctx, (const uint8_t vf_iomem *)drv->bitinfo + 4 * index);

	drv->ops->io_barrier(drv->ctx);
	return word;
}

// Must run before any other call on drv. Clearing the structure leaves no buffers, no mapped block
// and regions of size 0, so vf_map_bound answers 0 for a queue that has not been opened yet.
void vf_init(struct vf_driver *drv, const struct vf_ops *ops, void *ctx, uint64_t page_size)
{
	int i;

	*drv = (struct vf_driver){ 0 };
	drv->ops = ops;
	drv->ctx = ctx;
	drv->page_size = page_size;
	drv->bitinfo_supported_version = VF_BITINFO_SUPPORTED_VERSION;
	for (i = 0; i < VF_DEVICES; i++)
		vf_counter_init(&drv->opens[i]);
	vf_mutex_init(&drv->lock);
	// Numbering starts at 1 because 0 stands for "no buffer" in last_handle and in the requests.
	drv->next_handle = 1;
}

void vf_destroy(struct vf_driver *drv)
{
	vf_mutex_destroy(&drv->lock);
}

/* ---- The buffer registry ---- */

static void free_buffer(struct vf_driver *drv, struct vf_buffer *b)
{
	// The DMA memory goes first, since its size and addresses are read from the record that the
	// next call frees. Call this without the lock, once the buffer is out of the list or was never
	// put in it.
	drv->ops->dma_free(drv->ctx, b->size, b->cpu, b->dma);
	drv->ops->buffer_free(drv->ctx, b);
}

/* Called with the lock held. */
static struct vf_buffer *find_buffer(struct vf_driver *drv, uint32_t handle)
{
	struct vf_buffer *b;

	if (handle == 0)
		return NULL;
	for (b = drv->buffers; b; b = b->next)
		if (b->handle == handle)
			return b;
	return NULL;
}

/* Called with the lock held: a number no listed buffer has, never 0. */
static uint32_t issue_handle(struct vf_driver *drv)
{
	uint32_t handle;

	// After 0xFFFFFFFF is issued the counter wraps to 0 and is moved on to 1. From then on a low
	// number may still belong to a listed buffer, so the loop goes on until it finds a free one.
	do {
		handle = drv->next_handle++;
		if (drv->next_handle == 0)
			drv->next_handle = 1;
	} while (find_buffer(drv, handle));
	return handle;
}

/*
 * Called with the lock held: takes the buffer out of the list.  True when
 * its memory can go now, false when a mapping still shows it; the last
 * vf_vma_close frees it then.
 */
static bool unlist_buffer(struct vf_driver *drv, struct vf_buffer *b)
{
	if (b->prev)
		b->prev->next = b->next;
	else
		drv->buffers = b->next;
	if (b->next)
		b->next->prev = b->prev;
	b->next = b->prev = NULL;
	// Set under the same lock that guards maps, so exactly one side frees the memory: the caller
	// here when no mapping is left, otherwise the vf_vma_close that brings maps to 0.
	b->released = true;
	// The query for the last buffer must not answer a number that is gone. It does not fall back
	// to an older buffer; it answers 0 until the next mapping.
	if (drv->last_handle == b->handle)
		drv->last_handle = 0;
	return b->maps == 0;
}

// Takes the head of the list one buffer at a time, so that the memory is freed with the lock
// dropped. After the unlock, b may be touched only when now is true: otherwise a concurrent
// vf_vma_close may already have freed it.
static void release_all_buffers(struct vf_driver *drv)
{
	struct vf_buffer *b;
	bool now;

	for (;;) {
		vf_mutex_lock(&drv->lock);
		b = drv->buffers;
		now = b && unlist_buffer(drv, b);
		vf_mutex_unlock(&drv->lock);
		if (!b)
			break;
		if (now)
			free_buffer(drv, b);
	}
}

// Counts a further mapping of the same buffer, such as the copy a fork makes. The first mapping is
// counted by dma_mmap itself.
void vf_vma_open(struct vf_driver *drv, void *private_data)
{
	struct vf_buffer *b = private_data;

	vf_mutex_lock(&drv->lock);
	b->maps++;
	vf_mutex_unlock(&drv->lock);
}

void vf_vma_close(struct vf_driver *drv, void *private_data)
{
	struct vf_buffer *b = private_data;
	bool now;

	vf_mutex_lock(&drv->lock);
	b->maps--;
	// Decided under the lock, because the record may be gone once it is dropped. A buffer that is
	// unmapped but not released stays listed with maps at 0 until a release request or the closing
	// of the device takes it out.
	now = b->released && b->maps == 0;
	vf_mutex_unlock(&drv->lock);
	if (now)
		free_buffer(drv, b);
}

static int dma_mmap(struct vf_driver *drv, struct vf_vma *vma)
{
	struct vf_buffer *b;
	uint64_t dma = 0;
	void *cpu;
	int ret;

	/* The release request answers the size in a 32-bit word. */
	if (vma->length >= VF_DMA_MAX_SIZE)
		return -EINVAL;
	cpu = drv->ops->dma_alloc(drv->ctx, vma->length, &dma);
	if (!cpu)
		return -ENOMEM;
	/* The interface carries bus addresses in 32 bits. */
	if (dma > UINT32_MAX || vma->length > (uint64_t)UINT32_MAX + 1 - dma) {
		// The last byte must be reachable in 32 bits too: at 0xFFFFF000 there is room for 0x1000
		// bytes, so a length of 0x1000 passes and 0x2000 ends here.
		drv->ops->dma_free(drv->ctx, vma->length, cpu, dma);
		return -ENOMEM;
	}
	b = drv->ops->buffer_alloc(drv->ctx);
	if (!b) {
		drv->ops->dma_free(drv->ctx, vma->length, cpu, dma);
		return -ENOMEM;
	}
	*b = (struct vf_buffer){ .cpu = cpu, .dma = (uint32_t)dma, .size = (uint32_t)vma->length };

	// Mapped before it is listed, so no request can find a buffer whose mapping failed, and the
	// failure path can free it without the lock.
	ret = drv->ops->map_dma(drv->ctx, vma, b);
	if (ret < 0) {
		LOG(drv, VF_LOG_ERR, "<%s> Error: in calling remap_pfn_range: returned %d\n",
		    vf_device_name(VF_SKARN_MEM), ret);
		free_buffer(drv, b);
		return -EAGAIN;
	}

	vf_mutex_lock(&drv->lock);
	b->handle = issue_handle(drv);
	// The mapping is counted before the lock is dropped. A release request that arrives right
	// after the unlock then only unlists the buffer, and b is still valid when it is stored in
	// private_data.
	b->maps = 1;
	b->next = drv->buffers;
	if (b->next)
		b->next->prev = b;
	drv->buffers = b;
	drv->last_handle = b->handle;
	vf_mutex_unlock(&drv->lock);
	vma->private_data = b;
	return 0;
}

// The copy operations answer non-zero when bytes were left uncopied; both word helpers turn this
// into -EFAULT.
static long put_word(struct vf_driver *drv, void vf_user *argument, uint32_t word)
{
	return drv->ops->to_user(drv->ctx, argument, &word, sizeof(word)) ? -EFAULT : 0;
}

static long get_word(struct vf_driver *drv, const void vf_user *argument, uint32_t *word)
{
	return drv->ops->from_user(drv->ctx, word, argument, sizeof(*word)) ? -EFAULT : 0;
}

static long skarn_mem_ioctl(struct vf_driver *drv, unsigned int request, void vf_user *argument)
{
	struct vf_buffer *b;
	uint32_t handle, value;
	long ret;
	bool now;

	switch (request) {
	case VF_SKARNMEM_GET_LAST_KERN_BUFF:
		// The number is copied out so that the lock is free again before user memory is touched.
		// This is the last buffer of the driver, not of the calling thread, so a caller must keep
		// its mapping and this query together, as libskarn does with its mutex.
		vf_mutex_lock(&drv->lock);
		handle = drv->last_handle;
		vf_mutex_unlock(&drv->lock);
		ret = put_word(drv, argument, handle);
		if (ret)
			return ret;
		// With no last buffer the word 0 has already been stored, and the request still fails.
		return handle ? 0 : -EFAULT;
	case VF_SKARNMEM_RELEASE_KERN_BUFF:
		ret = get_word(drv, argument, &handle);
		if (ret)
			return ret;
		vf_mutex_lock(&drv->lock);
		b = find_buffer(drv, handle);
		if (!b) {
			vf_mutex_unlock(&drv->lock);
			return -EINVAL;
		}
		// Read before the unlock: once the buffer is unlisted, the last vf_vma_close may free the
		// record at any moment.
		value = b->size;
		now = unlist_buffer(drv, b);
		vf_mutex_unlock(&drv->lock);
		if (now)
			free_buffer(drv, b);
		// The size is the positive result that libskarn passes to munmap. It releases first and
		// unmaps afterwards, so the memory is normally freed by vf_vma_close and not here.
		return value;
	case VF_SKARNMEM_GET_DMA_ADDRESS:
		ret = get_word(drv, argument, &handle);
		if (ret)
			return ret;
		if (handle == 0) {
			ret = put_word(drv, argument, 0);
			return ret ? ret : -EINVAL;
		}
		vf_mutex_lock(&drv->lock);
		b = find_buffer(drv, handle);
		// The address is copied under the lock; afterwards b is only compared with null and never
		// followed.
		value = b ? b->dma : 0;
		vf_mutex_unlock(&drv->lock);
		if (!b)
			return -EINVAL;
		ret = put_word(drv, argument, value);
		if (ret)
			return ret;
		// An address of 0 counts as a failure, although the word has been written by then.
		return value ? 0 : -EINVAL;
	default:
		return 0;
	}
}

/* ---- Opening ---- */

/* The base and the region of a hardware-runtime device, from the block. */
static void fetch_hwr(struct vf_driver *drv, enum vf_device dev)
{
	// Slot of this device in hwr_phys and hwr_size.
	unsigned int i = dev - VF_HWR_FIRST;
	uint64_t accs, size;
	uint32_t phys;

	switch (dev) {
	case VF_CMD_IN_QUEUE:
		phys = bitinfo_word(drv, BI_CMD_IN_ADDR);
		accs = bitinfo_word(drv, BI_ACC_COUNT);
		// The length is in entries for one accelerator: 4 accelerators with 64 entries each give 4
		// * 64 * 8 = 2048 bytes. The spawn queues below have no accelerator factor.
		size = mul_sat(mul_sat(accs, bitinfo_word(drv, BI_CMD_IN_LEN)), QUEUE_ENTRY);
		break;
	case VF_CMD_OUT_QUEUE:
		phys = bitinfo_word(drv, BI_CMD_OUT_ADDR);
		accs = bitinfo_word(drv, BI_ACC_COUNT);
		size = mul_sat(mul_sat(accs, bitinfo_word(drv, BI_CMD_OUT_LEN)), QUEUE_ENTRY);
		break;
	case VF_SPAWN_IN_QUEUE:
		phys = bitinfo_word(drv, BI_SPAWN_IN_ADDR);
		size = mul_sat(bitinfo_word(drv, BI_SPAWN_IN_LEN), QUEUE_ENTRY);
		break;
	case VF_SPAWN_OUT_QUEUE:
		phys = bitinfo_word(drv, BI_SPAWN_OUT_ADDR);
		size = mul_sat(bitinfo_word(drv, BI_SPAWN_OUT_LEN), QUEUE_ENTRY);
		break;
	default: /* VF_RSTN */
		phys = bitinfo_word(drv, BI_MANAGED_RSTN_ADDR);
		size = drv->page_size;
		break;
	}
	// Kept from the open on: vf_mmap uses these stored values, so a later change of the block
	// takes effect only at the next open.
	drv->hwr_phys[i] = phys;
	drv->hwr_size[i] = size;
}

static int open_counter(struct vf_driver *drv)
{
	uint32_t phys = bitinfo_word(drv, BI_HWCOUNTER_ADDR);

	/* Address 0 means there is no counter: never map physical 0. */
	if (phys == 0)
		return -ENODEV;
	// The counter is read as two 32-bit words, hence the alignment to 4; an address inside RAM is
	// refused before anything is mapped.
	if (phys % 4 != 0 || drv->ops->overlaps_ram(drv->ctx, phys, COUNTER_SIZE))
		return -EINVAL;
	drv->hwcounter = drv->ops->io_map(drv->ctx, phys, COUNTER_SIZE);
	if (!drv->hwcounter)
		return -ENOMEM;
	drv->hwcounter_phys = phys;
	return 0;
}

int vf_open(struct vf_driver *drv, enum vf_device dev)
{
	const char *name = vf_device_name(dev);
	int ret = 0;

	/* Their addresses come from the block: without it there is nothing to map. */
	if ((is_hwr(dev) || dev == VF_HWCOUNTER) && !drv->bitinfo)
		return -ENODEV;
	// The count is taken before any state is written. With a limit of 1, a refused second open
	// therefore cannot overwrite the region or the counter mapping of the current holder.
	if (!vf_counter_inc_below(&drv->opens[dev], vf_device_limit(dev))) {
		LOG(drv, VF_LOG_ERR, "<%s> open: Device '%s' opened more times than allowed (%d)\n",
		    VF_DRIVER_NAME, name, vf_device_limit(dev));
		return -EBUSY;
	}
	if (is_hwr(dev))
		fetch_hwr(drv, dev);
	else if (dev == VF_HWCOUNTER)
		ret = open_counter(drv);
	if (ret) {
		// Gives the count back; otherwise a device with a limit of 1 would answer -EBUSY from then
		// on.
		vf_counter_dec_positive(&drv->opens[dev]);
		return ret;
	}
	LOG(drv, VF_LOG_INFO, "<%s> Open '%s'\n", VF_DRIVER_NAME, name);
	return 0;
}

int vf_release(struct vf_driver *drv, enum vf_device dev)
{
	const char *name = vf_device_name(dev);

	// The memory device has a single holder at a time, so every buffer in the list belongs to the
	// one closing. Buffers still mapped are only unlisted and go with their last mapping.
	if (dev == VF_SKARN_MEM)
		release_all_buffers(drv);
	// Torn down before the count drops below, so that a new opener cannot store its mapping while
	// this one is being removed.
	if (dev == VF_HWCOUNTER && drv->hwcounter) {
		drv->ops->io_unmap(drv->ctx, drv->hwcounter);
		drv->hwcounter = NULL;
		drv->hwcounter_phys = 0;
	}
	if (!vf_counter_dec_positive(&drv->opens[dev])) {
		LOG(drv, VF_LOG_ERR, "<%s> close: Device '%s' has been closed more times than opened\n",
		    VF_DRIVER_NAME, name);
		return -EPERM;
	}
	LOG(drv, VF_LOG_INFO, "<%s> Close '%s'\n", VF_DRIVER_NAME, name);
	return 0;
}

/* ---- Reading and writing ---- */

/* Clips a transfer at *position to the block; 0 when nothing is left. */
static size_t bitinfo_clip(const struct vf_driver *drv, size_t count, int64_t position)
{
	uint64_t size = drv->bitinfo_size < VF_BITINFO_SIZE ? drv->bitinfo_size : VF_BITINFO_SIZE;

	if (position < 0 || (uint64_t)position >= size)
		return 0;
	// With 2048 bytes available, a request for 100 at position 2000 is cut to 48. Comparing
	// against the remainder avoids the overflow that position + count could have.
	if (count > size - (uint64_t)position)
		count = size - (uint64_t)position;
	return count;
}

static ssize_t bitinfo_read(struct vf_driver *drv, uint8_t vf_user *buffer, size_t count,
			    int64_t *position)
{
	const uint8_t vf_iomem *from;
	uint8_t chunk[CHUNK];
	size_t done, n;

	count = bitinfo_clip(drv, count, *position);
	if (count == 0)
		return 0;
	/* From the position rounded down to a word, as the block is read in words. */
	from = (const uint8_t vf_iomem *)drv->bitinfo + (*position & ~(int64_t)3);
	for (done = 0; done < count; done += n) {
		// A count of 600 goes through the stack buffer as 256, 256 and 88 bytes.
		n = count - done < CHUNK ? count - done : CHUNK;
		drv->ops->io_read(drv->ctx, chunk, from + done, n);
		// On a fault the position stays where it was, even if earlier chunks have reached the
		// user.
		if (drv->ops->to_user(drv->ctx, buffer + done, chunk, n))
			return -EFAULT;
	}
	*position += count;
	return count;
}

static ssize_t bitinfo_write(struct vf_driver *drv, const uint8_t vf_user *buffer, size_t count,
			     int64_t *position)
{
	uint8_t vf_iomem *to;
	uint8_t chunk[CHUNK];
	size_t done, n, left;

	/* Every open reads the queue, reset and counter addresses from the
	 * block: whoever writes it chooses what the next holder maps. */
	if (!drv->ops->capable_admin(drv->ctx))
		return -EPERM;
	count = bitinfo_clip(drv, count, *position);
	if (count == 0)
		return 0;
	to = (uint8_t vf_iomem *)drv->bitinfo + (*position & ~(int64_t)3);
	for (done = 0; done < count; done += n) {
		n = count - done < CHUNK ? count - done : CHUNK;
		// left is the number of bytes that could not be fetched, so only the first n - left bytes
		// of the chunk are valid and written.
		left = drv->ops->from_user(drv->ctx, chunk, buffer + done, n);
		drv->ops->io_write(drv->ctx, to + done, chunk, n - left);
		if (left) {
			done += n - left;
			// The rest of the requested range is cleared. For 600 bytes with 56 missing from the
			// second chunk, done becomes 256 + 200 = 456 and the last 144 bytes are zeroed.
			drv->ops->io_zero(drv->ctx, to + done, count - done);
			return -EFAULT;
		}
	}
	*position += count;
	return count;
}

static ssize_t counter_read(struct vf_driver *drv, void vf_user *buffer, size_t count,
			    int64_t position)
{
	const uint8_t vf_iomem *counter = drv->hwcounter;
	uint32_t high, low, again;
	uint64_t value;
	int tries;

	// Only a whole value can be read. vf_read passes the position by value and it is never
	// advanced, so the same descriptor can be read again and again.
	if (count != COUNTER_SIZE || position != 0)
		return -EINVAL;
	if (!counter)
		return -ENODEV;
	/* A carry between the two halves would give a value 2^32 off: read
	 * the high word on both sides of the low one until it holds still. */
	for (tries = 0; tries < VF_COUNTER_READ_TRIES; tries++) {
		// If the counter goes from 0x1FFFFFFFF to 0x200000000 in between, high is 1, low is 0 and
		// again is 2, so the round is repeated. The barriers keep the three reads in this order.
		high = drv->ops->io_read32(drv->ctx, counter + 4);
		drv->ops->io_barrier(drv->ctx);
		low = drv->ops->io_read32(drv->ctx, counter);
		drv->ops->io_barrier(drv->ctx);
		again = drv->ops->io_read32(drv->ctx, counter + 4);
		drv->ops->io_barrier(drv->ctx);
		if (again == high)
			break;
	}
	// tries reaches the limit only when no round ended with break, so high and low are a matching
	// pair beyond this point.
	if (tries == VF_COUNTER_READ_TRIES)
		return -EIO;
	value = ((uint64_t)high << 32) | low;
	if (drv->ops->to_user(drv->ctx, buffer, &value, sizeof(value)))
		return -EFAULT;
	return COUNTER_SIZE;
}

ssize_t vf_read(struct vf_driver *drv, enum vf_device dev, void vf_user *buffer, size_t count,
		int64_t *position)
{
	switch (dev) {
	case VF_BITINFO:
		return bitinfo_read(drv, buffer, count, position);
	case VF_HWCOUNTER:
		return counter_read(drv, buffer, count, *position);
	case VF_SKARN_MEM:
		return -ENOSYS;
	default:
		return -EINVAL;
	}
}

ssize_t vf_write(struct vf_driver *drv, enum vf_device dev, const void vf_user *buffer,
		 size_t count, int64_t *position)
{
	switch (dev) {
	case VF_BITINFO:
		return bitinfo_write(drv, buffer, count, position);
	case VF_SKARN_MEM:
		return -ENOSYS;
	default:
		return -EINVAL;
	}
}

long vf_ioctl(struct vf_driver *drv, enum vf_device dev, unsigned int request,
	      void vf_user *argument)
{
	switch (dev) {
	case VF_BITINFO:
		if (request != VF_BITINFO_GET_SUPPORTED_VERSION)
			return -EINVAL;
		// This is the version the driver supports, set in vf_init, not one read from the block.
		return put_word(drv, argument, drv->bitinfo_supported_version);
	case VF_HWCOUNTER:
		if (request != VF_HWCOUNTER_GET_ADDR)
			return -EINVAL;
		// Non-zero while the device is open, since open_counter refuses address 0.
		return put_word(drv, argument, drv->hwcounter_phys);
	case VF_SKARN_MEM:
		return skarn_mem_ioctl(drv, request, argument);
	default:
		return -ENOTTY;
	}
}

/* ---- Mapping ---- */

uint64_t vf_map_bound(struct vf_driver *drv, enum vf_device dev)
{
	// The largest length vf_mmap accepts, in whole pages; 0 means the device has no region to map.
	// The DMA memory device also gets 0, but vf_mmap hands it to dma_mmap before looking at the
	// bound.
	if (dev == VF_BITINFO)
		return drv->bitinfo ? page_round(drv, drv->bitinfo_size) : 0;
	if (dev == VF_SKARN_DEV_MEM)
		return drv->has_dev_mem ? page_round(drv, drv->dev_mem_size) : 0;
	if (is_hwr(dev))
		return page_round(drv, drv->hwr_size[dev - VF_HWR_FIRST]);
	return 0;
}

int vf_mmap(struct vf_driver *drv, enum vf_device dev, struct vf_vma *vma)
{
	const char *name = vf_device_name(dev);
	uint64_t bound = vf_map_bound(drv, dev);
	bool from_block = is_hwr(dev);
	uint64_t phys;
	int ret;

	/* Every device maps its memory from its start. */
	if (vma->pgoff != 0)
		return -EINVAL;
	if (dev == VF_SKARN_MEM)
		return dma_mmap(drv, vma);

	if (dev == VF_BITINFO) {
		if (!drv->bitinfo)
			return -ENODEV;
		/* A writable shared mapping is a write of the block (see bitinfo_write). */
		if ((vma->flags & VF_VMA_SHARED) && !drv->ops->capable_admin(drv->ctx)) {
			if (vma->flags & VF_VMA_WRITE)
				return -EPERM;
			// A read-only shared mapping is allowed, but without this flag cleared the process
			// could make it writable later with mprotect. Private mappings are left alone because
			// their writes go to copies of the pages.
			vma->flags &= ~VF_VMA_MAYWRITE;
		}
		phys = drv->bitinfo_phys;
	} else if (dev == VF_SKARN_DEV_MEM) {
		if (!drv->has_dev_mem)
			return -ENODEV;
		phys = drv->dev_mem_phys;
	} else if (from_block) {
		phys = drv->hwr_phys[dev - VF_HWR_FIRST];
	} else {
		return -ENODEV;
	}

	/* Only the device's own region, from a page boundary, and never RAM. */
	if (bound == 0 || vma->length > bound || (phys & (drv->page_size - 1)) != 0)
		return -EINVAL;
	// Only addresses taken from the block are checked against RAM, since the block can be
	// rewritten; the other two come from find_region at probe.
	if (from_block && drv->ops->overlaps_ram(drv->ctx, phys, vma->length))
		return -EINVAL;

	if (dev == VF_BITINFO)
		LOG(drv, VF_LOG_INFO, "<%s> mmap: addr 0x%lx, size %lu\n", VF_DRIVER_NAME,
		    (unsigned long)phys, (unsigned long)vma->length);
	else
		LOG(drv, VF_LOG_INFO, "<%s> mmap '%s': addr 0x%lx, size %lu\n", VF_DRIVER_NAME,
		    name, (unsigned long)phys, (unsigned long)vma->length);
	ret = drv->ops->map_phys(drv->ctx, vma, phys, vma->length);
	return ret < 0 ? ret : 0;
}

/* ---- Probe and remove ---- */

static int add_group(struct vf_driver *drv, enum vf_group group)
{
	// The flag records which groups exist, so remove_group can be called for one that was never
	// added or is already gone. The undo path of vf_probe depends on this.
	int ret = drv->ops->add_group(drv->ctx, group);

	if (ret == 0)
		drv->groups[group] = true;
	return ret;
}

static void remove_group(struct vf_driver *drv, enum vf_group group)
{
	if (!drv->groups[group])
		return;
	drv->ops->remove_group(drv->ctx, group);
	drv->groups[group] = false;
}

static int probe_mem(struct vf_driver *drv)
{
	uint64_t phys, size;
	int ret;

	ret = add_group(drv, VF_GROUP_MEM);
	if (ret)
		return ret;
	drv->buffers = NULL;
	drv->last_handle = 0;

	// A missing region is not an error: the probe goes on with DMA buffers only, and vf_mmap
	// answers -ENODEV for the device memory.
	if (drv->ops->find_region(drv->ctx, "devMem", &phys, &size)) {
		LOG(drv, VF_LOG_WARN, "<%s> Could not read address of '%s'\n", VF_DRIVER_NAME,
		    "devMem");
		LOG(drv, VF_LOG_WARN, "<%s> Could not map device address space\n", VF_DRIVER_NAME);
		return 0;
	}
	ret = add_group(drv, VF_GROUP_DEV_MEM);
	if (ret) {
		remove_group(drv, VF_GROUP_MEM);
		return ret;
	}
	drv->has_dev_mem = true;
	drv->dev_mem_phys = phys;
	drv->dev_mem_size = size;
	return 0;
}

static int probe_bitinfo(struct vf_driver *drv)
{
	void vf_iomem *block;
	uint64_t phys, size;
	int ret;

	ret = drv->ops->find_region(drv->ctx, "bitstreaminfo", &phys, &size);
	// Without a block the probe still succeeds, but vf_open then answers -ENODEV for the counter,
	// the reset and the queues. A failed io_map below ends the same way.
	if (ret == -ENOENT) {
		LOG(drv, VF_LOG_ERR, "<%s> Bitstream information BRAM not available\n",
		    VF_DRIVER_NAME);
		return 0;
	}
	if (ret) {
		LOG(drv, VF_LOG_ERR, "<%s> Could not read bitstream information BRAM address\n",
		    VF_DRIVER_NAME);
		LOG(drv, VF_LOG_ERR, "<%s> Error mapping bitstream info BRAM IO\n", VF_DRIVER_NAME);
		return ret;
	}
	block = drv->ops->io_map(drv->ctx, phys, size);
	if (!block)
		return 0;
	ret = add_group(drv, VF_GROUP_BITINFO);
	if (ret) {
		drv->ops->io_unmap(drv->ctx, block);
		return ret;
	}
	// Stored only once the device file exists; on the failure above the mapping has already been
	// undone and drv->bitinfo stays null.
	drv->bitinfo = block;
	drv->bitinfo_phys = phys;
	drv->bitinfo_size = size;
	return 0;
}

static void report_open(struct vf_driver *drv, enum vf_device dev, enum vf_log_level level,
			const char *name)
{
	// Only logs: a count that is not zero does not stop the removal.
	if (vf_counter_read(&drv->opens[dev]) != 0)
		LOG(drv, level, "<%s> exit: Device '%s' opens counter is not zero\n", VF_DRIVER_NAME,
		    name);
}

static void remove_hwruntime(struct vf_driver *drv)
{
	int i;

	for (i = 0; i < VF_HWR_DEVICES; i++)
		report_open(drv, VF_HWR_FIRST + i, VF_LOG_INFO, vf_device_name(VF_HWR_FIRST + i));
	remove_group(drv, VF_GROUP_HWRUNTIME);
}

static void remove_hwcounter(struct vf_driver *drv)
{
	report_open(drv, VF_HWCOUNTER, VF_LOG_INFO, vf_device_name(VF_HWCOUNTER));
	remove_group(drv, VF_GROUP_HWCOUNTER);
}

static void remove_bitinfo(struct vf_driver *drv)
{
	report_open(drv, VF_BITINFO, VF_LOG_INFO, vf_device_name(VF_BITINFO));
	remove_group(drv, VF_GROUP_BITINFO);
	if (drv->bitinfo) {
		drv->ops->io_unmap(drv->ctx, drv->bitinfo);
		drv->bitinfo = NULL;
	}
}

static void remove_mem(struct vf_driver *drv)
{
	// Makes the whole step a no-op when probe_mem failed or has already been undone.
	if (!drv->groups[VF_GROUP_MEM])
		return;
	report_open(drv, VF_SKARN_MEM, VF_LOG_ERR, "skarn_mem");
	// Buffers that are still mapped survive this and are freed by vf_vma_close, so drv and its
	// lock must outlive those mappings.
	release_all_buffers(drv);
	remove_group(drv, VF_GROUP_DEV_MEM);
	drv->has_dev_mem = false;
	remove_group(drv, VF_GROUP_MEM);
}

static void remove_skarn(struct vf_driver *drv)
{
	remove_group(drv, VF_GROUP_SKARN);
}

// Runs every step even after one has failed and answers the first error: results of 0, -ENOMEM, 0,
// -EINVAL, 0 return -ENOMEM. The clean-up follows only at the end.
int vf_probe(struct vf_driver *drv)
{
	int ret, first = 0;

	LOG(drv, VF_LOG_INFO, "<%s> Module probe\n", VF_DRIVER_NAME);
	ret = add_group(drv, VF_GROUP_SKARN);
	first = first ? first : ret;
	ret = probe_mem(drv);
	first = first ? first : ret;
	ret = probe_bitinfo(drv);
	first = first ? first : ret;
	ret = add_group(drv, VF_GROUP_HWCOUNTER);
	first = first ? first : ret;
	ret = add_group(drv, VF_GROUP_HWRUNTIME);
	first = first ? first : ret;
	if (first) {
		/* No device file outlives a failed probe. */
		remove_group(drv, VF_GROUP_HWRUNTIME);
		// Undone in the reverse order of the steps, whether or not each one succeeded, since the
		// remove functions skip what is not there.
		remove_group(drv, VF_GROUP_HWCOUNTER);
		remove_bitinfo(drv);
		remove_mem(drv);
		remove_skarn(drv);
	}
	return first;
}

void vf_remove(struct vf_driver *drv)
{
	LOG(drv, VF_LOG_INFO, "<%s> Module remove\n", VF_DRIVER_NAME);
	// The queues and the counter go before the block, because opening them reads addresses through
	// the mapping that remove_bitinfo takes away.
	remove_hwruntime(drv);
	remove_hwcounter(drv);
	remove_bitinfo(drv);
	remove_mem(drv);
	remove_skarn(drv);
}
