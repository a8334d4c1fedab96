#ifndef KORDO_FPGA_SKARN_COPY_HPP
#define KORDO_FPGA_SKARN_COPY_HPP

// The copy of libskarn between user memory and a buffer, aligned on the
// buffer's side: single bytes up to the buffer's first 8-byte boundary,
// 64-bit words, then the last bytes.  The accesses to the buffer go through
// Access, so that a test can count them; the library's Access is plain.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ring-access.h"

namespace skarn {

// The buffer is memory that the FPGA reads and writes while the host does
// (the instrumentation ring): its bytes and aligned words go through the
// rings' single accesses, which on x86 are plain moves that ThreadSanitizer
// sees as the atomic accesses they are on the bus.
struct DirectAccess {
	static void storeByte(uint8_t *to, uint8_t value) { ringStore8(to, value); }
	static uint8_t loadByte(const uint8_t *from) { return ringLoad8(from); }
	static void storeWord(uint8_t *to, uint64_t value) { ringStore64(reinterpret_cast<uint64_t *>(to), value); }
	static uint64_t loadWord(const uint8_t *from) { return ringLoad64(reinterpret_cast<const uint64_t *>(from)); }
};

//! Into the buffer at `buffer` from `usr`.
template <typename Access>
void copyToBuffer(uint8_t *buffer, const uint8_t *usr, size_t len, Access &access)
{
	while ((reinterpret_cast<uintptr_t>(buffer) & 7) != 0 && len > 0) {
		access.storeByte(buffer++, *usr++);
		--len;
	}
	for (; len >= 8; len -= 8, buffer += 8, usr += 8) {
		uint64_t word;
		memcpy(&word, usr, sizeof(word));
		access.storeWord(buffer, word);
	}
	while (len-- > 0)
		access.storeByte(buffer++, *usr++);
}

//! From the buffer at `buffer` into `usr`.
template <typename Access>
void copyFromBuffer(uint8_t *usr, const uint8_t *buffer, size_t len, Access &access)
{
	while ((reinterpret_cast<uintptr_t>(buffer) & 7) != 0 && len > 0) {
		*usr++ = access.loadByte(buffer++);
		--len;
	}
	for (; len >= 8; len -= 8, buffer += 8, usr += 8) {
		const uint64_t word = access.loadWord(buffer);
		memcpy(usr, &word, sizeof(word));
	}
	while (len-- > 0)
		*usr++ = access.loadByte(buffer++);
}

} // namespace skarn

#endif // KORDO_FPGA_SKARN_COPY_HPP
