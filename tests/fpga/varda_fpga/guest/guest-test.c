/*
 * The boot test's program: /init runs it in an emulated Debian kernel, where
 * it loads /varda_fpga.ko, checks the device files, removes the module and
 * prints "N passed, N failed" on the console, which the host reads.
 *
 * The guest's device tree may hold a bitstream-information block (the
 * initramfs then has /block.bin, the block that the emulator put in memory
 * kept from the kernel): bitinfo is read and the queues mapped.  Without it
 * the block's files are absent and the devices that need it refuse to open.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/klog.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "device-files.h"

/* Drives the driver from user space with plain system calls and tallies every expectation through
   check() into these two counters, which main turns into the last console line and the exit
   status. A failed check is only counted, so the run carries on to the module's removal. Order
   matters: check_with_block gives up CAP_SYS_ADMIN for the rest of the process, so work that needs
   it must come earlier. The helpers must also close what they open, because a descriptor left open
   would make the final removal fail. */
static int passed, failed;

/* The errno printed on failure is that of the latest failing call, so it says little when a check
   fails on a wrong value or length rather than on an error. */
static void check(int ok, const char *what)
{
	if (ok) {
		passed++;
		printf("ok: %s\n", what);
	} else {
		failed++;
		printf("FAIL: %s (errno %d, %s)\n", what, errno, strerror(errno));
	}
	/* Flushing each line keeps the results so far on the console if a later step hangs or crashes
	   the guest. */
	fflush(stdout);
}

/* open(2) answering -errno. */
static int open_file(const char *path, int flags)
{
	int fd = open(path, flags | O_CLOEXEC);

	return fd >= 0 ? fd : -errno;
}

/* The mode must match exactly, setuid, setgid and sticky bits included: a character device with
   st_mode 020660 gives 0660 after the mask. */
static int is_file(const char *path, mode_t mode)
{
	struct stat st;

	return stat(path, &st) == 0 && S_ISCHR(st.st_mode) && (st.st_mode & 07777) == mode;
}

/* Any stat failure counts as absent, not just a missing name. */
static int exists(const char *path)
{
	struct stat st;

	return stat(path, &st) == 0;
}

static int kernel_log_has(const char *text)
{
	static char log[1 << 17];
	/* Action 3 reads without clearing, so the probe line and the remove line can be looked up by
	   separate calls. One byte is held back for the terminator: at most 131071 bytes arrive, and
	   log[length] stays inside the array. */
	int length = klogctl(3 /* SYSLOG_ACTION_READ_ALL */, log, sizeof(log) - 1);

	if (length < 0)
		return 0;
	log[length] = '\0';
	return strstr(log, text) != NULL;
}

/* Gives up CAP_SYS_ADMIN, keeping the rest (module removal, the kernel log). */
static int drop_admin(void)
{
	struct __user_cap_header_struct header = { _LINUX_CAPABILITY_VERSION_3, 0 };
	/* Version 3 splits the capabilities over two 32-bit elements, hence an array. The current sets
	   are fetched first so that only one bit changes: CAP_SYS_ADMIN is 21, which is bit 21 of
	   element 0. */
	struct __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3];

	if (syscall(SYS_capget, &header, data) != 0)
		return 0;
	data[CAP_TO_INDEX(CAP_SYS_ADMIN)].effective &= ~CAP_TO_MASK(CAP_SYS_ADMIN);
	/* Clearing the permitted bit as well keeps the process from raising the capability again. */
	data[CAP_TO_INDEX(CAP_SYS_ADMIN)].permitted &= ~CAP_TO_MASK(CAP_SYS_ADMIN);
	return syscall(SYS_capset, &header, data) == 0;
}

static const char *const queue_files[] = {
	VARDA_FPGA_RSTN_FILE, VARDA_FPGA_CMD_IN_QUEUE_FILE, VARDA_FPGA_CMD_OUT_QUEUE_FILE,
	VARDA_FPGA_SPAWN_OUT_QUEUE_FILE, VARDA_FPGA_SPAWN_IN_QUEUE_FILE,
};

/* Takes one buffer through mapping, handle, DMA address, release and unmapping, then a second that
   goes by munmap alone. It runs with or without a block. */
static void check_memory_device(void)
{
	long page = sysconf(_SC_PAGESIZE);
	uint32_t handle = 0, word;
	char byte;
	void *buffer;
	int fd, again;

	fd = open_file(VARDA_FPGA_SKARN_MEM_FILE, O_RDWR);
	check(fd >= 0, "skarn_mem opens");
	if (fd < 0)
		return;
	again = open_file(VARDA_FPGA_SKARN_MEM_FILE, O_RDWR);
	check(again == -EBUSY, "a second open of skarn_mem is -EBUSY");
	if (again >= 0)
		close(again);
	check(read(fd, &byte, 1) == -1 && errno == ENOSYS, "a read of skarn_mem is -ENOSYS");

	/* Preset to 1 so that a 0 afterwards can only have been written by the driver. */
	word = 1;
	check(ioctl(fd, SKARNMEM_GET_LAST_KERN_BUFF, &word) == -1 && errno == EFAULT && word == 0,
	      "no last buffer before a mapping: -EFAULT, and 0 written");

	buffer = mmap(NULL, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	check(buffer != MAP_FAILED, "skarn_mem maps 4096 bytes");
	if (buffer == MAP_FAILED) {
		close(fd);
		return;
	}
	memset(buffer, 0x5A, 4096);
	check(ioctl(fd, SKARNMEM_GET_LAST_KERN_BUFF, &handle) == 0 && handle != 0, "the buffer has a handle");
	/* The ioctl takes the handle and returns the address in the same word, so each call gets a
	   fresh copy and handle itself stays intact. */
	word = handle;
	check(ioctl(fd, SKARNMEM_GET_DMA_ADDRESS, &word) == 0 && word != 0,
	      "the buffer has a non-zero DMA address");
	word = handle + 1000;
	check(ioctl(fd, SKARNMEM_GET_DMA_ADDRESS, &word) == -1 && errno == EINVAL,
	      "a handle the driver did not issue is -EINVAL");
	word = handle;
	/* The size comes back as a positive ioctl result, and the release happens while the buffer is
	   still mapped; the munmap follows. */
	check(ioctl(fd, SKARNMEM_RELEASE_KERN_BUFF, &word) == 4096, "releasing the buffer answers 4096");
	check(munmap(buffer, 4096) == 0, "the released buffer unmaps");
	word = handle;
	check(ioctl(fd, SKARNMEM_RELEASE_KERN_BUFF, &word) == -1 && errno == EINVAL,
	      "a released handle is -EINVAL");

	buffer = mmap(NULL, 2 * page, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	check(buffer != MAP_FAILED, "skarn_mem maps two pages");
	if (buffer != MAP_FAILED) {
		check(munmap(buffer, page) == -1 && errno == EINVAL, "half a buffer does not unmap");
		check(munmap(buffer, 2 * page) == 0, "the whole buffer unmaps");
	}
	/* The offset is a whole page, so mmap's own alignment check lets it through and the -EINVAL
	   comes from the driver. */
	check(mmap(NULL, page, PROT_READ, MAP_SHARED, fd, page) == MAP_FAILED && errno == EINVAL,
	      "a mapping at an offset is -EINVAL");

	/* The module is held while a file is open: remove cannot run under it. */
	check(syscall(SYS_delete_module, "varda_fpga", O_NONBLOCK) == -1 &&
		      (errno == EWOULDBLOCK || errno == EBUSY),
	      "the module cannot go while skarn_mem is open");
	close(fd);
}

static void check_without_block(void)
{
	unsigned int i;

	check(!exists(VARDA_FPGA_BITINFO_FILE), "no bitinfo file without a block");
	check(!exists(VARDA_FPGA_SKARN_DEV_MEM_FILE), "no skarn_dev_mem file without device memory");
	for (i = 0; i < sizeof(queue_files) / sizeof(queue_files[0]); i++) {
		char what[128];

		snprintf(what, sizeof(what), "%s without a block is -ENODEV", queue_files[i]);
		/* -ENODEV rather than -ENOENT shows that the device file exists and the driver itself
		   refused. */
		check(open_file(queue_files[i], O_RDWR) == -ENODEV, what);
	}
	check(open_file(VARDA_FPGA_HWCOUNTER_FILE, O_RDONLY) == -ENODEV, "hwcounter without a block is -ENODEV");
}

static void check_with_block(void)
{
	/* block is 16 bytes longer than the 4096 expected, so a read that ran past the end of the
	   block would show in its length. */
	static uint8_t expected[4096], block[4096 + 16];
	uint32_t version = 0;
	uint64_t counter[2];
	ssize_t length;
	void *queue, *mapped;
	FILE *file;
	int fd;

	file = fopen("/block.bin", "rb");
	check(file && fread(expected, 1, sizeof(expected), file) == sizeof(expected), "the block to compare with");
	if (file)
		fclose(file);

	check(is_file(VARDA_FPGA_BITINFO_FILE, 0644), VARDA_FPGA_BITINFO_FILE " is a 0644 device");
	check(is_file(VARDA_FPGA_SKARN_DEV_MEM_FILE, 0660), VARDA_FPGA_SKARN_DEV_MEM_FILE " is a 0660 device");
	fd = open_file(VARDA_FPGA_BITINFO_FILE, O_RDONLY);
	check(fd >= 0, "bitinfo opens");
	if (fd >= 0) {
		length = read(fd, block, sizeof(block));
		check(length == 4096 && memcmp(block, expected, 4096) == 0, "bitinfo reads the block whole");
		check(read(fd, block, sizeof(block)) == 0, "then it is at its end");
		check(pread(fd, block, 10, 2) == 10 && memcmp(block, expected, 10) == 0,
		      "10 bytes at position 2 are those from 0");
		check(ioctl(fd, BITINFO_GET_SUPPORTED_VERSION, &version) == 0 && version == 11,
		      "the driver reads blocks from version 11");
		mapped = mmap(NULL, 4096, PROT_READ, MAP_SHARED, fd, 0);
		check(mapped != MAP_FAILED && memcmp(mapped, expected, 4096) == 0, "bitinfo maps the block read-only");
		if (mapped != MAP_FAILED)
			munmap(mapped, 4096);
		close(fd);
	}

	fd = open_file(VARDA_FPGA_CMD_IN_QUEUE_FILE, O_RDWR);
	check(fd >= 0, "cmd_in_queue opens");
	if (fd >= 0) {
		check(open_file(VARDA_FPGA_CMD_IN_QUEUE_FILE, O_RDWR) == -EBUSY, "a second open is -EBUSY");
		queue = mmap(NULL, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
		check(queue != MAP_FAILED, "cmd_in_queue maps its page");
		if (queue != MAP_FAILED) {
			((volatile uint64_t *)queue)[1] = 0x8000000000000001ull;
			/* The volatile access forces a real load from the mapping, and the value has its top
			   and bottom bits set, so losing either 32-bit half would fail the comparison. */
			check(((volatile uint64_t *)queue)[1] == 0x8000000000000001ull, "the queue keeps a word");
			munmap(queue, 4096);
		}
		check(mmap(NULL, 8192, PROT_READ, MAP_SHARED, fd, 0) == MAP_FAILED && errno == EINVAL,
		      "cmd_in_queue does not map beyond its region");
		close(fd);
	}
	fd = open_file(VARDA_FPGA_SPAWN_OUT_QUEUE_FILE, O_RDWR);
	/* The block does describe this queue, with length 0, so the open succeeds and the refusal
	   comes only at mmap. */
	check(fd >= 0 && mmap(NULL, 4096, PROT_READ, MAP_SHARED, fd, 0) == MAP_FAILED && errno == EINVAL,
	      "a queue of length 0 does not map");
	if (fd >= 0)
		close(fd);

	/* Whoever writes the block chooses what the next holder of a queue maps. */
	fd = open_file(VARDA_FPGA_BITINFO_FILE, O_RDWR);
	check(fd >= 0, "bitinfo opens for writing");
	if (fd >= 0) {
		uint32_t word = 0x12345678;

		/* Offset 3600 lies inside the 4096 bytes. The write changes the block, so it must stay
		   after the comparisons with /block.bin. */
		check(pwrite(fd, &word, 4, 4 * 900) == 4, "an administrator writes the block");
		/* The descriptor stays open across the drop, so the -EPERM that follows proves the
		   capability is checked at each write and not just at open. */
		check(drop_admin(), "CAP_SYS_ADMIN given up");
		check(pwrite(fd, &word, 4, 4 * 900) == -1 && errno == EPERM, "then a write is -EPERM");
		check(mmap(NULL, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) == MAP_FAILED && errno == EPERM,
		      "and so is a shared writable mapping");
		mapped = mmap(NULL, 4096, PROT_READ, MAP_SHARED, fd, 0);
		/* fd is open for reading and writing, so the refusal comes from the mapping itself and not
		   from the descriptor's access mode. */
		check(mapped != MAP_FAILED && mprotect(mapped, 4096, PROT_READ | PROT_WRITE) == -1 && errno == EACCES,
		      "a read-only shared mapping cannot be made writable");
		if (mapped != MAP_FAILED)
			munmap(mapped, 4096);
		close(fd);
	}

	fd = open_file(VARDA_FPGA_HWCOUNTER_FILE, O_RDONLY);
	check(fd >= 0, "hwcounter opens");
	if (fd >= 0) {
		check(read(fd, counter, 4) == -1 && errno == EINVAL, "a 4-byte counter read is -EINVAL");
		/* The && fixes the order of the two reads; equal values pass, since the counter need not
		   advance between them. */
		check(read(fd, &counter[0], 8) == 8 && read(fd, &counter[1], 8) == 8 && counter[1] >= counter[0],
		      "two counter reads do not decrease");
		close(fd);
	}
}

int main(void)
{
	/* bitinfo and skarn_dev_mem are left out because they exist only with a block; the two
	   branches below check them. */
	static const char *const files[] = {
		VARDA_FPGA_SKARN_FILE, VARDA_FPGA_SKARN_MEM_FILE, VARDA_FPGA_HWCOUNTER_FILE, VARDA_FPGA_RSTN_FILE,
		VARDA_FPGA_CMD_IN_QUEUE_FILE, VARDA_FPGA_CMD_OUT_QUEUE_FILE, VARDA_FPGA_SPAWN_OUT_QUEUE_FILE,
		VARDA_FPGA_SPAWN_IN_QUEUE_FILE,
	};
	int with_block = exists("/block.bin");
	unsigned int i;
	int fd;

	fd = open("/varda_fpga.ko", O_RDONLY | O_CLOEXEC);
	check(fd >= 0 && syscall(SYS_finit_module, fd, "", 0) == 0, "the module loads");
	if (fd >= 0)
		close(fd);
	check(kernel_log_has("<varda_fpga> Module probe\n"), "the probe is in the kernel log");

	for (i = 0; i < sizeof(files) / sizeof(files[0]); i++) {
		char what[128];

		snprintf(what, sizeof(what), "%s is a 0660 device", files[i]);
		check(is_file(files[i], 0660), what);
	}
	check(!exists("/sys/bus/platform/drivers/varda_fpga/unbind"), "the driver cannot be unbound by hand");

	check_memory_device();
	if (with_block)
		check_with_block();
	else
		check_without_block();

	/* Succeeds only once no descriptor or mapping holds the module; O_NONBLOCK makes it fail at
	   once instead of waiting. It still works after drop_admin because module removal has its own
	   capability. */
	check(syscall(SYS_delete_module, "varda_fpga", O_NONBLOCK) == 0, "the module goes");
	check(kernel_log_has("<varda_fpga> Module remove\n"), "the remove is in the kernel log");
	check(!exists(VARDA_FPGA_SKARN_MEM_FILE) && !exists(VARDA_FPGA_DEVICE_DIR "/hwruntime"),
	      "its files are gone");

	printf("%d passed, %d failed\n", passed, failed);
	fflush(stdout);
	/* Reduced to 0 or 1 because an exit status keeps only 8 bits: 256 failures returned as a count
	   would read as success. */
	return failed != 0;
}
