#ifndef KORDO_TESTS_FPGA_BLOCK_BUILDER_HPP
#define KORDO_TESTS_FPGA_BLOCK_BUILDER_HPP

// Builds bitstream-information blocks for tests: every FPGA test describes
// its board's bitstream with it.  Starts from a block of version 14 and
// wrapper 13 with everything else zero.  The type table and the texts are
// laid out one after another from word 35 on, unless a test places them;
// word 1 is the sum of the type counts unless a test sets it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bitinfo.h"

namespace fpga_test {

struct AccType {
	uint32_t _count;
	//! 40 bits.
	uint64_t _type;
	//! In kHz, 24 bits.
	uint32_t _freq;
	//! At most 32 characters; shorter ones are ended by a zero byte.
	std::string _description;
};

class BlockBuilder {
public:
	using Block = std::array<uint32_t, BITINFO_WORDS>;

	//! Where the laid-out tables and texts begin: the word after the header.
	static constexpr uint32_t FirstFreeWord = 35;

	BlockBuilder();

	BlockBuilder &version(uint32_t version);
	BlockBuilder &accCount(uint32_t count);
	BlockBuilder &feature(bit_feature_t feature, bool set = true);
	BlockBuilder &features(uint32_t word);
	BlockBuilder &kvgVersion(uint32_t major, uint32_t minor, uint32_t patch);
	BlockBuilder &wrapperVersion(uint32_t version);
	BlockBuilder &boardBaseFreq(uint32_t hertz);
	BlockBuilder &interleavingStride(uint32_t stride);
	BlockBuilder &cmdIn(uint64_t address, uint32_t length);
	BlockBuilder &cmdOut(uint64_t address, uint32_t length);
	BlockBuilder &spawnIn(uint64_t address, uint32_t length);
	BlockBuilder &spawnOut(uint64_t address, uint32_t length);
	BlockBuilder &managedRstn(uint64_t address);
	BlockBuilder &hwcounter(uint64_t address);
	BlockBuilder &drvmAxilite(uint64_t address);
	BlockBuilder &cms(uint64_t address);
	BlockBuilder &sysmon(uint64_t address);
	BlockBuilder &userId(uint32_t id);
	BlockBuilder &memorySize(uint32_t gigabytes);

	//! The type table; at word `at` when given, else laid out.
	BlockBuilder &types(std::vector<AccType> types, int at = -1);
	//! The texts (no terminator is stored); at word `at` when given.
	BlockBuilder &kvgCall(std::string text, int at = -1);
	BlockBuilder &hwrVlnv(std::string text, int at = -1);
	BlockBuilder &notes(std::string text, int at = -1);

	//! Anything else, after the rest is laid out: a raw word, a raw
	//! descriptor (size in bytes, word offset).
	BlockBuilder &word(unsigned index, uint32_t value);
	BlockBuilder &descriptor(unsigned index, uint32_t size, uint32_t offset);

	Block build() const;
	//! The block as a file holds it: little-endian words.
	std::vector<uint8_t> bytes() const;

private:
	struct Text {
		bool _set = false;
		std::string _text;
		int _at = -1;
	};

	Block _header;
	bool _accCountSet = false;
	bool _typesSet = false;
	std::vector<AccType> _types;
	int _typesAt = -1;
	Text _kvgCall, _hwrVlnv, _notes;
	std::vector<std::pair<unsigned, uint32_t>> _raw;
};

//! The block of a board with every feature, queue and text (the "full"
//! fixture), and of one with none (the "bare" fixture).
BlockBuilder fullBoard();
BlockBuilder bareBoard();

//! The bytes of a block in a file's little-endian order.
std::vector<uint8_t> blockBytes(const BlockBuilder::Block &block);

} // namespace fpga_test

#endif // KORDO_TESTS_FPGA_BLOCK_BUILDER_HPP
