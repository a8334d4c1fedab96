/*
 * Runs the driver's core in user space over a table of operations backed by ordinary memory, and
 * passes file calls on the board to that core. attach builds the memory regions first and then
 * probes, since the probe looks them up through the table and gets its device files attached
 * there. Later an open, read, ioctl or mmap goes from a DriverFile into the core and comes back
 * through the same table, where ctx is the SimulatedFpga. Regions, DMA buffers, the counter and
 * the log share one non-recursive lock that the operations take themselves, so the core must not
 * be entered with it held.
 */
#include "SimulatedFpga.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "device-files.h"

namespace simboard {

namespace {

uint64_t pageSize()
{
	return static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// The mask works because a page size is a power of two: with 4096-byte pages 0x1234 becomes
// 0x1000.
uint64_t pageDown(uint64_t value)
{
	return value & ~(pageSize() - 1);
}

// A value already on a page boundary stays as it is: with 4096-byte pages 0x1000 stays 0x1000, and
// 0x1001 becomes 0x2000.
uint64_t pageUp(uint64_t value)
{
	return pageDown(value + pageSize() - 1);
}

// Saturates instead of wrapping, so that an absurd queue length from the block exceeds
// LargestRegion and is skipped, rather than wrapping to a small size that looks valid.
uint64_t product(uint64_t a, uint64_t b)
{
	uint64_t result;
	return __builtin_mul_overflow(a, b, &result) ? UINT64_MAX : result;
}

// Regions that the board makes for the block's queues are at most this big:
// a block of nonsense must not make a test map gigabytes.
constexpr uint64_t LargestRegion = 64 << 20;

// One row for each device file; addGroup and removeGroup pick the rows of their group, and a group
// can have several. A negative _device makes a plain Device that does not reach the core. Paths
// must differ, since removeGroup finds an attached file by its path.
const struct {
	const char *_path;
	vf_group _group;
	int _device;
} driverFiles[] = {
	{VARDA_FPGA_SKARN_FILE, VF_GROUP_SKARN, -1},
	{VARDA_FPGA_SKARN_MEM_FILE, VF_GROUP_MEM, VF_SKARN_MEM},
	{VARDA_FPGA_SKARN_DEV_MEM_FILE, VF_GROUP_DEV_MEM, VF_SKARN_DEV_MEM},
	{VARDA_FPGA_BITINFO_FILE, VF_GROUP_BITINFO, VF_BITINFO},
	{VARDA_FPGA_HWCOUNTER_FILE, VF_GROUP_HWCOUNTER, VF_HWCOUNTER},
	{VARDA_FPGA_RSTN_FILE, VF_GROUP_HWRUNTIME, VF_RSTN},
	{VARDA_FPGA_CMD_IN_QUEUE_FILE, VF_GROUP_HWRUNTIME, VF_CMD_IN_QUEUE},
	{VARDA_FPGA_CMD_OUT_QUEUE_FILE, VF_GROUP_HWRUNTIME, VF_CMD_OUT_QUEUE},
	{VARDA_FPGA_SPAWN_OUT_QUEUE_FILE, VF_GROUP_HWRUNTIME, VF_SPAWN_OUT_QUEUE},
	{VARDA_FPGA_SPAWN_IN_QUEUE_FILE, VF_GROUP_HWRUNTIME, VF_SPAWN_IN_QUEUE},
};

// A device file of the driver: each handler is the core's file operation.
class DriverFile : public Device {
	// Shared ownership: the FPGA cannot be destroyed while one of its device files still exists.
	const std::shared_ptr<SimulatedFpga> _fpga;
	const vf_device _device;

	vf_driver *driver() const { return &_fpga->driver(); }

public:
	DriverFile(std::shared_ptr<SimulatedFpga> fpga, vf_device device) : _fpga(std::move(fpga)), _device(device)
	{
	}

	int open(OpenFile &) override { return vf_open(driver(), _device); }
	void release(OpenFile &) override { vf_release(driver(), _device); }

	ssize_t read(OpenFile &file, void *buffer, size_t count) override
	{
		// The core takes a 64-bit position by pointer, so it works on a copy, which is stored back
		// whatever the result.
		int64_t position = file._position;
		const ssize_t result = vf_read(driver(), _device, buffer, count, &position);
		file._position = static_cast<off_t>(position);
		return result;
	}

	long ioctl(OpenFile &, unsigned long request, void *argument) override
	{
		// The kernel passes drivers the request's low 32 bits.
		return vf_ioctl(driver(), _device, static_cast<unsigned int>(request), argument);
	}

	int mmap(OpenFile &file, Mapping &mapping) override
	{
		// mmap(2) itself refuses an offset that is not a whole number of pages.
		if (mapping._offset < 0 || static_cast<uint64_t>(mapping._offset) % pageSize() != 0)
			return -EINVAL;
		const bool shared = (mapping._flags & MAP_SHARED) != 0;
		// As the kernel: a private mapping may always become writable (its
		// own copy), a shared one only when the file is open for writing.
		const bool mayWrite = !shared || (file.flags() & O_ACCMODE) == O_RDWR;
		// The core sees whole pages: with 4096-byte pages, a mapping of 5000 bytes at offset 8192
		// has length 8192 and pgoff 2.
		vf_vma vma{};
		vma.length = pageUp(mapping._length);
		vma.pgoff = static_cast<uint64_t>(mapping._offset) / pageSize();
		vma.flags = (shared ? VF_VMA_SHARED : 0u) | ((mapping._protection & PROT_WRITE) ? VF_VMA_WRITE : 0u)
			| (mayWrite ? VF_VMA_MAYWRITE : 0u);
		// mapPhys and mapDma get back to this mapping through host, and fill in its memory while
		// vf_mmap runs.
		vma.host = &mapping;
		const int result = vf_mmap(driver(), _device, &vma);
		// Only a successful mapping keeps the core's private data, which unmapped later hands to
		// vf_vma_close.
		if (result == 0)
			mapping._driverData = vma.private_data;
		return result;
	}

	void unmapped(OpenFile &, const Mapping &mapping) override
	{
		if (mapping._driverData != nullptr)
			vf_vma_close(driver(), mapping._driverData);
	}
};

SimulatedFpga &fpgaOf(void *ctx)
{
	return *static_cast<SimulatedFpga *>(ctx);
}

} // namespace

// The user-space table of operations: the kernel's, over the simulated FPGA.
struct SimulatedFpgaOps {
	// Returns the number of bytes not copied, as the kernel's copy functions do: 0 is success.
	// Null is the only address treated as bad; another invalid one faults in memcpy.
	static size_t toUser(void *, void *to, const void *from, size_t n)
	{
		if (to == nullptr)
			return n;
		memcpy(to, from, n);
		return 0;
	}

	static size_t fromUser(void *, void *to, const void *from, size_t n)
	{
		if (from == nullptr)
			return n;
		memcpy(to, from, n);
		return 0;
	}

	static uint32_t ioRead32(void *ctx, const void *address)
	{
		SimulatedFpga &fpga = fpgaOf(ctx);
		const uint8_t *byte = static_cast<const uint8_t *>(address);
		// The counter's two words are computed on each read and not taken from memory: for
		// 0x100000005 the first word gives 5 and the second 1. Each word samples the clock anew,
		// so a carry can fall between two reads. _counterView is set before the probe and does not
		// change afterwards, so it needs no lock.
		if (fpga._counterView != nullptr && (byte == fpga._counterView || byte == fpga._counterView + 4)) {
			const uint64_t value = fpga.counter();
			return static_cast<uint32_t>(byte == fpga._counterView ? value : value >> 32);
		}
		// One atomic load, so that a word that another thread stores atomically is not seen half
		// changed.
		return __atomic_load_n(static_cast<const uint32_t *>(address), __ATOMIC_RELAXED);
	}

	// Block copies take the memory as it stands; the running counter is visible only through
	// ioRead32.
	static void ioRead(void *, void *to, const void *from, size_t n) { memcpy(to, from, n); }
	static void ioWrite(void *, void *to, const void *from, size_t n) { memcpy(to, from, n); }
	static void ioZero(void *, void *to, size_t n) { memset(to, 0, n); }
	// A full barrier as ThreadSanitizer can follow it (it cannot follow a
	// fence): a sequentially consistent read-modify-write.
	static void ioBarrier(void *)
	{
		static int word;
		__atomic_fetch_add(&word, 0, __ATOMIC_SEQ_CST);
	}

	static void *ioMap(void *ctx, uint64_t phys, uint64_t size)
	{
		SimulatedFpga &fpga = fpgaOf(ctx);
		std::lock_guard<std::mutex> guard(fpga._lock);
		// The region pointer is used only under the lock, since adding a region can move the
		// vector's elements. The address returned stays valid after that, because the region's
		// memory is held separately and regions are not removed.
		const SimulatedFpga::Region *region = fpga.regionOf(phys, size);
		return region == nullptr ? nullptr : region->_memory->data() + (phys - region->_phys);
	}

	// Nothing to undo: ioMap gives out a pointer into memory that the region keeps.
	static void ioUnmap(void *, void *) {}

	static bool overlapsRam(void *ctx, uint64_t phys, uint64_t size)
	{
		// RAM starts at address 0, so a range overlaps it exactly when it starts below _ramSize.
		return size != 0 && phys < fpgaOf(ctx)._config._ramSize;
	}

	static void *dmaAlloc(void *ctx, uint64_t size, uint64_t *dma)
	{
		SimulatedFpga &fpga = fpgaOf(ctx);
		std::lock_guard<std::mutex> guard(fpga._lock);
		// The limit can be lowered below what is already allocated; std::min then leaves 0 bytes
		// free instead of letting the subtraction wrap. With a limit of 64 MiB and 48 MiB in use,
		// at most 16 MiB more is given.
		if (size == 0 || size > fpga._config._dmaLimit - std::min(fpga._dmaBytes, fpga._config._dmaLimit))
			return nullptr;
		// First fit in the 32-bit bus space, above its first 256 MiB.
		uint64_t bus = 0x10000000;
		// The map is sorted by bus address, so the walk stops at the first gap that is big enough.
		// With 4096-byte pages, after a buffer of 0x1800 bytes at 0x10000000 the next candidate is
		// 0x10002000.
		for (const auto &buffer : fpga._dma) {
			if (buffer.first >= bus + size)
				break;
			bus = std::max(bus, pageUp(buffer.first + buffer.second._size));
		}
		if (bus + size > (uint64_t(1) << 32))
			return nullptr;
		auto memory = std::make_shared<SimulatedMemory>(size);
		fpga._dma.emplace(bus, SimulatedFpga::DmaBuffer{size, memory});
		fpga._dmaBytes += size;
		*dma = bus;
		return memory->data();
	}

	static void dmaFree(void *ctx, uint64_t size, void *, uint64_t dma)
	{
		SimulatedFpga &fpga = fpgaOf(ctx);
		std::lock_guard<std::mutex> guard(fpga._lock);
		// An unknown address leaves the total alone. The size must be the one given to dmaAlloc,
		// since the total goes down by the caller's number.
		if (fpga._dma.erase(dma) != 0)
			fpga._dmaBytes -= size;
	}

	static vf_buffer *bufferAlloc(void *) { return new vf_buffer(); }
	static void bufferFree(void *, vf_buffer *buffer) { delete buffer; }

	static int mapPhys(void *ctx, vf_vma *vma, uint64_t phys, uint64_t size)
	{
		SimulatedFpga &fpga = fpgaOf(ctx);
		std::lock_guard<std::mutex> guard(fpga._lock);
		const SimulatedFpga::Region *region = fpga.regionOf(phys, size);
		if (region == nullptr)
			return -ENXIO;
		// The core gives a physical address, but the mapping needs the region's memory and the
		// offset in it: 0x3000 for address 0xC0003000 in a region at 0xC0000000.
		Mapping &mapping = *static_cast<Mapping *>(vma->host);
		mapping._memory = region->_memory;
		mapping._memoryOffset = static_cast<size_t>(phys - region->_phys);
		return 0;
	}

	static int mapDma(void *ctx, vf_vma *vma, vf_buffer *buffer)
	{
		SimulatedFpga &fpga = fpgaOf(ctx);
		std::lock_guard<std::mutex> guard(fpga._lock);
		// The buffer is looked up by its exact bus address, so one that is already freed gives
		// -ENXIO.
		auto found = fpga._dma.find(buffer->dma);
		if (found == fpga._dma.end())
			return -ENXIO;
		Mapping &mapping = *static_cast<Mapping *>(vma->host);
		mapping._memory = found->second._memory;
		mapping._memoryOffset = 0;
		return 0;
	}

	static bool capableAdmin(void *ctx)
	{
		SimulatedFpga &fpga = fpgaOf(ctx);
		std::lock_guard<std::mutex> guard(fpga._lock);
		return fpga._config._admin;
	}

	__attribute__((format(printf, 3, 4))) static void log(void *ctx, vf_log_level level, const char *format, ...)
	{
		char text[512];
		va_list arguments;
		va_start(arguments, format);
		// Text beyond 511 characters is cut off. Formatting is done before the lock is taken.
		vsnprintf(text, sizeof(text), format, arguments);
		va_end(arguments);
		SimulatedFpga &fpga = fpgaOf(ctx);
		std::lock_guard<std::mutex> guard(fpga._lock);
		fpga._log.push_back(SimulatedFpga::LogLine{level, text});
	}

	static int findRegion(void *ctx, const char *phandle, uint64_t *phys, uint64_t *size)
	{
		const FpgaConfig &config = fpgaOf(ctx)._config;
		if (strcmp(phandle, "bitstreaminfo") == 0) {
			// A configured error wins even when the bitstream information exists, so tests can
			// make the lookup itself fail.
			if (config._bitinfoLookupError != 0)
				return config._bitinfoLookupError;
			if (!config._bitinfo)
				return -ENOENT;
			*phys = config._bitinfoAddress;
			*size = config._block.size();
			return 0;
		}
		if (strcmp(phandle, "devMem") == 0 && config._devMem) {
			*phys = config._devMemAddress;
			*size = config._devMemSize;
			return 0;
		}
		return -ENOENT;
	}

	static int addGroup(void *ctx, vf_group group)
	{
		SimulatedFpga &fpga = fpgaOf(ctx);
		// Fails before any file of the group is attached, so there is nothing to take back.
		if (static_cast<int>(group) == fpga._config._failGroup)
			return -ENOMEM;
		for (const auto &file : driverFiles) {
			if (file._group != group)
				continue;
			std::shared_ptr<Device> device = (file._device < 0)
				? std::make_shared<Device>()
				: std::make_shared<DriverFile>(fpga.shared_from_this(), static_cast<vf_device>(file._device));
			Board::get().attach(file._path, device);
			// The path and device address are kept so that removeGroup can name exactly this
			// device to the board.
			fpga._attached.emplace_back(file._path, device.get());
		}
		return 0;
	}

	static void removeGroup(void *ctx, vf_group group)
	{
		SimulatedFpga &fpga = fpgaOf(ctx);
		for (const auto &file : driverFiles) {
			if (file._group != group)
				continue;
			for (auto attached = fpga._attached.begin(); attached != fpga._attached.end(); ++attached) {
				if (attached->first == file._path) {
					Board::get().detachIf(file._path, attached->second);
					// Erasing invalidates the iterator, so the loop must end here.
					fpga._attached.erase(attached);
					break;
				}
			}
		}
	}
};

// The entries are matched by position, so their order must be that of vf_ops. Neighbours such as
// ioRead and ioWrite have the same signature, and swapping them would compile.
const vf_ops SimulatedFpga::Operations = {
	SimulatedFpgaOps::toUser,
	SimulatedFpgaOps::fromUser,
	SimulatedFpgaOps::ioRead32,
	SimulatedFpgaOps::ioRead,
	SimulatedFpgaOps::ioWrite,
	SimulatedFpgaOps::ioZero,
	SimulatedFpgaOps::ioBarrier,
	SimulatedFpgaOps::ioMap,
	SimulatedFpgaOps::ioUnmap,
	SimulatedFpgaOps::overlapsRam,
	SimulatedFpgaOps::dmaAlloc,
	SimulatedFpgaOps::dmaFree,
	SimulatedFpgaOps::bufferAlloc,
	SimulatedFpgaOps::bufferFree,
	SimulatedFpgaOps::mapPhys,
	SimulatedFpgaOps::mapDma,
	SimulatedFpgaOps::capableAdmin,
	SimulatedFpgaOps::log,
	SimulatedFpgaOps::findRegion,
	SimulatedFpgaOps::addGroup,
	SimulatedFpgaOps::removeGroup,
};

SimulatedFpga::SimulatedFpga(const FpgaConfig &config) :
	_config(config), _counterEpoch(std::chrono::steady_clock::now())
{
	vf_init(&_driver, &Operations, this, pageSize());
	_driver.bitinfo_supported_version = config._supportedVersion;

	if (config._bitinfo) {
		auto block = std::make_shared<SimulatedMemory>(config._block.size());
		// An empty vector's data() may be null, which memcpy must not be given even for 0 bytes.
		if (!config._block.empty())
			memcpy(block->data(), config._block.data(), config._block.size());
		_regions.push_back(Region{config._bitinfoAddress, block});
	}
	if (config._devMem)
		addRegion(config._devMemAddress, config._devMemSize);

	// What the block names, as the driver reads it: low words of the
	// addresses, region lengths in 64-bit entries.
	auto word = [&](unsigned index) -> uint64_t {
		// A word that the block is too short to hold counts as 0, and the loop below skips what it
		// names. A block of 40 bytes has words 0 to 9, so word(10) is 0.
		if (!config._bitinfo || config._block.size() < 4 * (index + 1))
			return 0;
		uint32_t value;
		memcpy(&value, config._block.data() + 4 * index, sizeof(value));
		return value;
	};
	const uint64_t accelerators = word(1);
	// Address and length in bytes. The first two have one queue per accelerator: 4 accelerators
	// with 64 entries each need 4 * 64 * 8 = 2048 bytes.
	const std::pair<uint64_t, uint64_t> named[] = {
		{word(7), product(product(accelerators, word(9)), 8)},
		{word(10), product(product(accelerators, word(12)), 8)},
		{word(13), product(word(15), 8)},
		{word(16), product(word(18), 8)},
		{word(19), 4},
		{word(21), 8},
	};
	for (const auto &region : named) {
		if (region.first == 0 || region.second == 0 || region.second > LargestRegion)
			continue;
		// Regions are whole pages around what is named: with 4096-byte pages, 0x200 bytes at
		// 0xA0000F00 give base 0xA0000000 and size 0x2000. A later name that falls wholly inside
		// an existing region shares it.
		const uint64_t base = pageDown(region.first);
		const uint64_t size = pageUp(region.first + region.second) - base;
		if (base < config._ramSize
				|| regionOf(base, size) != nullptr)
			continue;
		// A partial overlap adds nothing, because two regions would then hold different bytes for
		// the same address.
		bool overlaps = false;
		for (const Region &other : _regions)
			overlaps |= base < other._phys + other._memory->size() && other._phys < base + size;
		if (!overlaps)
			addRegion(base, size);
	}
	// ioRead32 loads 32-bit words, so a misaligned counter address gets no view. The counter may
	// also lie in a region made for another name.
	if (word(21) != 0 && word(21) % 4 == 0) {
		if (const Region *counter = regionOf(word(21), 8))
			_counterView = counter->_memory->data() + (word(21) - counter->_phys);
	}
}

std::shared_ptr<SimulatedFpga> SimulatedFpga::attach(const FpgaConfig &config)
{
	// The probe cannot run in the constructor: addGroup calls shared_from_this, which needs a
	// shared_ptr that already owns the FPGA.
	std::shared_ptr<SimulatedFpga> fpga(new SimulatedFpga(config));
	fpga->_probeResult = vf_probe(&fpga->_driver);
	return fpga;
}

SimulatedFpga::~SimulatedFpga()
{
	// Only a successful probe is undone by vf_remove; vf_destroy follows in either case, as
	// vf_init has always run. Both run while the members that the operations use still exist.
	if (_probeResult == 0)
		vf_remove(&_driver);
	vf_destroy(&_driver);
}

void SimulatedFpga::addRegion(uint64_t phys, uint64_t size)
{
	std::lock_guard<std::mutex> guard(_lock);
	_regions.push_back(Region{phys, std::make_shared<SimulatedMemory>(size)});
}

// Takes no lock: callers hold it, except the constructor, whose object no other thread has yet.
// The checks subtract instead of adding phys and length, so a huge length cannot wrap around and
// seem to fit.
const SimulatedFpga::Region *SimulatedFpga::regionOf(uint64_t phys, uint64_t length) const
{
	for (const Region &region : _regions) {
		if (phys >= region._phys && phys - region._phys <= region._memory->size()
				&& length <= region._memory->size() - (phys - region._phys))
			return &region;
	}
	return nullptr;
}

uint8_t *SimulatedFpga::fpgaMemory(uint64_t phys, uint64_t length)
{
	std::lock_guard<std::mutex> guard(_lock);
	const Region *region = regionOf(phys, length);
	return region == nullptr ? nullptr : region->_memory->data() + (phys - region->_phys);
}

void SimulatedFpga::setCounter(uint64_t value)
{
	// Start and epoch change under one lock, so a reader cannot combine the new start with the old
	// epoch.
	std::lock_guard<std::mutex> guard(_lock);
	_counterStart = value;
	_counterEpoch = std::chrono::steady_clock::now();
}

void SimulatedFpga::setCounterRate(uint64_t hertz)
{
	std::lock_guard<std::mutex> guard(_lock);
	// Must come first, since it still needs the old epoch and rate. After 2 s at 1 GHz from 0 the
	// start becomes about 2000000000, and at 100 MHz each further second adds 100000000.
	_counterStart = counterLocked();
	_counterEpoch = std::chrono::steady_clock::now();
	_counterRate = hertz;
}

uint64_t SimulatedFpga::counterLocked() const
{
	const auto elapsed = std::chrono::steady_clock::now() - _counterEpoch;
	const uint64_t ns = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
	// The default rate is one count per nanosecond, which is exact and needs no floating point.
	if (_counterRate == 1000000000)
		return _counterStart + ns;
	// Whole seconds apart, so that the product cannot wrap.
	return _counterStart + (ns / 1000000000) * _counterRate
		+ static_cast<uint64_t>(static_cast<double>(ns % 1000000000) * 1e-9 * static_cast<double>(_counterRate));
}

uint64_t SimulatedFpga::counter() const
{
	std::lock_guard<std::mutex> guard(_lock);
	return counterLocked();
}

uint8_t *SimulatedFpga::dmaMemory(uint32_t bus, uint64_t length)
{
	std::lock_guard<std::mutex> guard(_lock);
	// upper_bound finds the first buffer that starts after bus, so the one before it is the only
	// candidate. For bus 0x10000080 and a buffer of 0x100 bytes at 0x10000000, the offset is 0x80
	// and at most 0x80 bytes may be asked for.
	auto found = _dma.upper_bound(bus);
	if (found == _dma.begin())
		return nullptr;
	--found;
	const uint64_t offset = bus - found->first;
	if (offset > found->second._size || length > found->second._size - offset)
		return nullptr;
	return found->second._memory->data() + offset;
}

void SimulatedFpga::setDmaLimit(uint64_t bytes)
{
	std::lock_guard<std::mutex> guard(_lock);
	// Applies to later allocations; live buffers stay even when they exceed the new limit.
	_config._dmaLimit = bytes;
}

size_t SimulatedFpga::liveDmaBuffers() const
{
	std::lock_guard<std::mutex> guard(_lock);
	return _dma.size();
}

uint64_t SimulatedFpga::liveDmaBytes() const
{
	std::lock_guard<std::mutex> guard(_lock);
	// The sum of the sizes asked for, not rounded up to pages.
	return _dmaBytes;
}

void SimulatedFpga::setAdmin(bool admin)
{
	std::lock_guard<std::mutex> guard(_lock);
	_config._admin = admin;
}

std::vector<SimulatedFpga::LogLine> SimulatedFpga::log() const
{
	std::lock_guard<std::mutex> guard(_lock);
	return _log;
}

std::string SimulatedFpga::logText() const
{
	std::string text;
	// log() takes the lock and returns a copy, so this method must not hold the lock itself. The
	// texts are joined without separators.
	for (const LogLine &line : log())
		text += line._text;
	return text;
}

void SimulatedFpga::clearLog()
{
	std::lock_guard<std::mutex> guard(_lock);
	_log.clear();
}

std::shared_ptr<SimulatedFpga> attachBitinfo(const std::vector<uint8_t> &block, uint32_t supportedVersion)
{
	FpgaConfig config;
	config._block = block;
	config._supportedVersion = supportedVersion;
	return SimulatedFpga::attach(config);
}

} // namespace simboard
