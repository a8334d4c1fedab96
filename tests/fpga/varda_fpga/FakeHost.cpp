/*
 * Implements a table of host operations in ordinary process memory, so that code written against
 * vf_ops can run without a device. Each operation receives the FakeHost as its opaque context,
 * reads the failure switches and budgets set on it, and records what was asked for in its
 * counters, maps and lists. Physical memory is a set of byte vectors per host, held in a file-wide
 * map under its own lock, while most other state is guarded by the host's _lock. Addresses handed
 * out by ioMap point straight into those vectors, so the plain reads and writes are simple memory
 * copies.
 */
#include "FakeHost.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fpga_test {

namespace {

// A run of fake physical memory covering [_phys, _phys + _bytes.size()).
struct Region {
	uint64_t _phys;
	std::vector<uint8_t> _bytes;
};

// The regions of each host, kept beside it so that the header stays small.
std::map<const FakeHost *, std::vector<Region>> regionsOf;
// Guards regionsOf across all hosts. It is released before a host's _lock is taken, so the two are
// not held together.
std::mutex regionsLock;

FakeHost &hostOf(void *ctx)
{
	return *static_cast<FakeHost *>(ctx);
}

// The region holding [phys, phys + size), or null.
Region *find(const FakeHost *host, uint64_t phys, uint64_t size)
{
	// The returned pointer outlives this lock. A later addRegion on the same host may move the
	// Region objects, though the bytes they own stay where they are.
	std::lock_guard<std::mutex> guard(regionsLock);
	for (Region &region : regionsOf[host]) {
		// Subtracting instead of adding keeps a huge phys or size from wrapping round. With 0x100
		// bytes at 0x1000, phys 0x1080 fits size 0x80 but not 0x81. Size 0 matches even at the end
		// address 0x1100.
		if (phys >= region._phys && phys - region._phys <= region._bytes.size()
				&& size <= region._bytes.size() - (phys - region._phys))
			return &region;
	}
	return nullptr;
}

// Returns the number of bytes not copied, so 0 means success. With a budget of 10 and n of 16, it
// copies 10, returns 6 and leaves a budget of 0, after which every non-empty copy fails whole.
size_t userCopy(FakeHost &host, void *to, const void *from, size_t n, bool userIsNull)
{
	std::lock_guard<std::mutex> guard(host._lock);
	// A null user pointer fails the whole copy and leaves the budget untouched.
	if (userIsNull)
		return n;
	const size_t copied = n < host._userBudget ? n : host._userBudget;
	memcpy(to, from, copied);
	// SIZE_MAX stands for no limit, so it must not be worn down by copies.
	if (host._userBudget != SIZE_MAX)
		host._userBudget -= copied;
	return n - copied;
}

struct Ops {
	static size_t toUser(void *ctx, void *to, const void *from, size_t n)
	{
		return userCopy(hostOf(ctx), to, from, n, to == nullptr);
	}

	static size_t fromUser(void *ctx, void *to, const void *from, size_t n)
	{
		return userCopy(hostOf(ctx), to, from, n, from == nullptr);
	}

	static uint32_t ioRead32(void *ctx, const void *address)
	{
		FakeHost &host = hostOf(ctx);
		// Looked up before _lock is taken, because memory() takes regionsLock. A _counterAddress
		// of 0 turns the counter off.
		const uint8_t *counter = host._counterAddress != 0 ? host.memory(host._counterAddress) : nullptr;
		std::lock_guard<std::mutex> guard(host._lock);
		if (counter != nullptr) {
			const uint8_t *byte = static_cast<const uint8_t *>(address);
			if (byte == counter || byte == counter + 4) {
				const uint64_t value = host._counter;
				// The counter moves after each half is read, so a 64-bit value can tear as on a
				// running counter. From 0xFFFFFFFF with step 1, the low word reads 0xFFFFFFFF and
				// the high word then reads 1.
				host._counter += host._counterStep;
				++host._counterWordReads;
				return static_cast<uint32_t>(byte == counter ? value : value >> 32);
			}
		}
		uint32_t word;
		memcpy(&word, address, sizeof(word));
		return word;
	}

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
		FakeHost &host = hostOf(ctx);
		Region *region = find(&host, phys, size);
		std::lock_guard<std::mutex> guard(host._lock);
		if (host._failIoMap || region == nullptr)
			return nullptr;
		++host._liveIoMaps;
		return region->_bytes.data() + (phys - region->_phys);
	}

	static void ioUnmap(void *ctx, void *)
	{
		FakeHost &host = hostOf(ctx);
		std::lock_guard<std::mutex> guard(host._lock);
		// The address is ignored, so only the balance of maps and unmaps is tracked, not which
		// mapping was dropped.
		--host._liveIoMaps;
	}

	static bool overlapsRam(void *ctx, uint64_t phys, uint64_t size)
	{
		FakeHost &host = hostOf(ctx);
		for (const auto &ram : host._ram) {
			// RAM ranges are half open. For RAM from 0x1000 to 0x2000, phys 0xF00 with size 0x100
			// ends just short of it, while size 0x101 overlaps. The test order keeps the
			// subtraction from going below zero.
			if (size != 0 && phys < ram.second && (ram.first <= phys || ram.first - phys < size))
				return true;
		}
		return false;
	}

	static void *dmaAlloc(void *ctx, uint64_t size, uint64_t *dma)
	{
		FakeHost &host = hostOf(ctx);
		std::lock_guard<std::mutex> guard(host._lock);
		if (host._failDmaAlloc)
			return nullptr;
		void *cpu = calloc(1, size);
		if (cpu == nullptr)
			return nullptr;
		*dma = host._nextDma;
		host._dma[cpu] = FakeHost::DmaBlock{size, host._nextDma};
		// Device addresses follow one another without gaps. A start of 0 stays 0, so every block
		// then gets device address 0.
		if (host._nextDma != 0)
			host._nextDma += size;
		return cpu;
	}

	static void dmaFree(void *ctx, uint64_t size, void *cpu, uint64_t dma)
	{
		FakeHost &host = hostOf(ctx);
		std::lock_guard<std::mutex> guard(host._lock);
		auto found = host._dma.find(cpu);
		// Size and device address must both match the allocation. A mismatch or a second free
		// aborts the test run at once.
		if (found == host._dma.end() || found->second._size != size || found->second._dma != dma) {
			fprintf(stderr, "FakeHost: DMA memory freed that was not allocated so\n");
			abort();
		}
		host._dma.erase(found);
		host._freedDma.push_back(dma);
		free(cpu);
	}

	static vf_buffer *bufferAlloc(void *ctx)
	{
		FakeHost &host = hostOf(ctx);
		std::lock_guard<std::mutex> guard(host._lock);
		if (host._failBufferAlloc)
			return nullptr;
		++host._liveBuffers;
		return new vf_buffer();
	}

	static void bufferFree(void *ctx, vf_buffer *buffer)
	{
		FakeHost &host = hostOf(ctx);
		std::lock_guard<std::mutex> guard(host._lock);
		--host._liveBuffers;
		delete buffer;
	}

	static int mapPhys(void *ctx, vf_vma *, uint64_t phys, uint64_t size)
	{
		FakeHost &host = hostOf(ctx);
		std::lock_guard<std::mutex> guard(host._lock);
		// Recorded before the result is returned, so a call that fails through _mapError still
		// appears in _maps.
		host._maps.push_back(FakeHost::MapCall{phys, size, false});
		return host._mapError;
	}

	static int mapDma(void *ctx, vf_vma *, vf_buffer *buffer)
	{
		FakeHost &host = hostOf(ctx);
		std::lock_guard<std::mutex> guard(host._lock);
		host._maps.push_back(FakeHost::MapCall{buffer->dma, buffer->size, true});
		return host._mapError;
	}

	static bool capableAdmin(void *ctx)
	{
		FakeHost &host = hostOf(ctx);
		std::lock_guard<std::mutex> guard(host._lock);
		return host._admin;
	}

	// The format attribute counts ctx as argument 1, since a static member has no hidden this.
	__attribute__((format(printf, 3, 4))) static void log(void *ctx, vf_log_level level, const char *format, ...)
	{
		char text[512];
		va_list arguments;
		va_start(arguments, format);
		// Longer messages are cut to 511 characters plus the terminator.
		vsnprintf(text, sizeof(text), format, arguments);
		va_end(arguments);
		FakeHost &host = hostOf(ctx);
		std::lock_guard<std::mutex> guard(host._lock);
		host._log.push_back(FakeHost::LogLine{level, text});
	}

	static int findRegion(void *ctx, const char *phandle, uint64_t *phys, uint64_t *size)
	{
		FakeHost &host = hostOf(ctx);
		auto found = host._lookups.find(phandle);
		if (found == host._lookups.end())
			return -ENOENT;
		// On either failure, phys and size are left unwritten.
		if (found->second._error != 0)
			return found->second._error;
		*phys = found->second._phys;
		*size = found->second._size;
		return 0;
	}

	static int addGroup(void *ctx, vf_group group)
	{
		FakeHost &host = hostOf(ctx);
		// The attempt is noted before the failure check, so a refused group shows up in
		// _groupCalls but not in _groups.
		host._groupCalls.push_back(std::string("+") + FakeHost::groupName(group));
		if (host._failGroups.count(group) != 0)
			return -ENOMEM;
		host._groups.insert(group);
		return 0;
	}

	static void removeGroup(void *ctx, vf_group group)
	{
		FakeHost &host = hostOf(ctx);
		host._groupCalls.push_back(std::string("-") + FakeHost::groupName(group));
		host._groups.erase(group);
	}
};

} // namespace

// Entries are matched to vf_ops by position. Neighbours such as ioRead and ioWrite share a
// signature, so swapping them would still compile.
const vf_ops FakeHost::Operations = {
	Ops::toUser, Ops::fromUser, Ops::ioRead32, Ops::ioRead, Ops::ioWrite, Ops::ioZero, Ops::ioBarrier, Ops::ioMap,
	Ops::ioUnmap, Ops::overlapsRam, Ops::dmaAlloc, Ops::dmaFree, Ops::bufferAlloc, Ops::bufferFree, Ops::mapPhys,
	Ops::mapDma, Ops::capableAdmin, Ops::log, Ops::findRegion, Ops::addGroup, Ops::removeGroup,
};

FakeHost::FakeHost()
{
	std::lock_guard<std::mutex> guard(regionsLock);
	regionsOf[this];
}

FakeHost::~FakeHost()
{
	// Frees the DMA blocks that were never handed back through dmaFree.
	for (auto &dma : _dma)
		free(dma.first);
	std::lock_guard<std::mutex> guard(regionsLock);
	// Without this, a later host built at the same address would inherit these regions.
	regionsOf.erase(this);
}

// The new memory starts zeroed. Overlaps are not checked, and find returns the region added first.
void FakeHost::addRegion(uint64_t phys, size_t size)
{
	std::lock_guard<std::mutex> guard(regionsLock);
	regionsOf[this].push_back(Region{phys, std::vector<uint8_t>(size)});
}

uint8_t *FakeHost::memory(uint64_t phys)
{
	// Size 0 only checks that the address lies in a region or at its end, so the caller must keep
	// its own accesses within bounds.
	Region *region = find(this, phys, 0);
	return region == nullptr ? nullptr : region->_bytes.data() + (phys - region->_phys);
}

std::string FakeHost::logText() const
{
	std::string text;
	for (const LogLine &line : _log)
		text += line._text;
	return text;
}

// Matches one whole line at exactly this level; a substring does not count.
bool FakeHost::logged(vf_log_level level, const std::string &text) const
{
	for (const LogLine &line : _log) {
		if (line._level == level && line._text == text)
			return true;
	}
	return false;
}

const char *FakeHost::groupName(vf_group group)
{
	switch (group) {
	case VF_GROUP_SKARN:
		return "skarn";
	case VF_GROUP_MEM:
		return "mem";
	case VF_GROUP_DEV_MEM:
		return "dev_mem";
	case VF_GROUP_BITINFO:
		return "bitinfo";
	case VF_GROUP_HWCOUNTER:
		return "hwcounter";
	case VF_GROUP_HWRUNTIME:
		return "hwruntime";
	default:
		return "?";
	}
}

} // namespace fpga_test
