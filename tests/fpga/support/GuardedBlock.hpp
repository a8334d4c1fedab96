#ifndef KORDO_TESTS_FPGA_GUARDED_BLOCK_HPP
#define KORDO_TESTS_FPGA_GUARDED_BLOCK_HPP

// A 4096-byte block that ends where readable memory ends: the page after it
// is inaccessible, so reading one byte past the block faults in every build,
// not only under AddressSanitizer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "BlockBuilder.hpp"

namespace fpga_test {

class GuardedBlock {
	size_t _mapped;
	uint8_t *_base;
	uint32_t *_block;

public:
	explicit GuardedBlock(const BlockBuilder::Block &words)
	{
		const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
		const size_t readable = (BITINFO_SIZE + page - 1) / page * page;
		_mapped = readable + page;
		void *base = mmap(nullptr, _mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		if (base == MAP_FAILED || mprotect(static_cast<uint8_t *>(base) + readable, page, PROT_NONE) != 0)
			abort();
		_base = static_cast<uint8_t *>(base);
		_block = reinterpret_cast<uint32_t *>(_base + readable - BITINFO_SIZE);
		memcpy(_block, words.data(), BITINFO_SIZE);
	}
	~GuardedBlock() { munmap(_base, _mapped); }
	GuardedBlock(const GuardedBlock &) = delete;
	GuardedBlock &operator=(const GuardedBlock &) = delete;

	const uint32_t *get() const { return _block; }
};

} // namespace fpga_test

#endif // KORDO_TESTS_FPGA_GUARDED_BLOCK_HPP
