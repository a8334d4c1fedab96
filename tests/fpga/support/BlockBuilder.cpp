/*
 * Collects the contents of a bitstream-information block through chained setters and lays them out
 * on demand. Header setters write straight into a 35-word header, while the type table, the texts
 * and the raw words are kept aside until build() places them behind a copy of that header. Raw
 * words go in last and so override anything laid out. Values that do not fit their bit fields
 * abort the test.
 */
#include "BlockBuilder.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fpga_test {

namespace {

[[noreturn]] void misuse(const char *what)
{
	fprintf(stderr, "BlockBuilder: %s\n", what);
	abort();
}

// Stores the low half first: 0x200000000 becomes 0 in word `low` and 2 in the word after it.
void setAddress(BlockBuilder::Block &block, unsigned low, uint64_t address)
{
	block[low] = static_cast<uint32_t>(address);
	block[low + 1] = static_cast<uint32_t>(address >> 32);
}

// Puts the word offset above the byte size: size 64 at word 35 gives 0x00230040.
uint32_t descriptorWord(uint32_t size, uint32_t offset)
{
	if (size > 0xFFFF || offset > 0xFFFF)
		misuse("a descriptor has 16-bit halves");
	return (offset << 16) | size;
}

// Packs bytes into words from `at` on, lowest byte first; the block's end
// stops it (a test may place a text that reaches beyond it).
void pack(BlockBuilder::Block &block, uint32_t at, const std::string &bytes)
{
	for (size_t i = 0; i < bytes.size(); ++i) {
		const size_t index = at + i / 4;
		if (index >= block.size())
			break;
		// The cast to uint8_t keeps a char above 0x7F from sign-extending over its neighbours.
		// Bytes are ORed in, so the target words must still be zero; overlapping texts would mix.
		block[index] |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << (8 * (i % 4));
	}
}

// Rounds up to whole words: 5 bytes take 2 words, 0 bytes take none.
uint32_t wordsFor(size_t bytes)
{
	return static_cast<uint32_t>((bytes + 3) / 4);
}

} // namespace

BlockBuilder::BlockBuilder() : _header{}
{
	_header[0] = BITINFO_MIN_VERSION;
	_header[4] = BITINFO_WRAPPER_VERSION;
}

BlockBuilder &BlockBuilder::version(uint32_t version) { _header[0] = version; return *this; }

BlockBuilder &BlockBuilder::accCount(uint32_t count)
{
	_header[1] = count;
	_accCountSet = true;
	return *this;
}

BlockBuilder &BlockBuilder::feature(bit_feature_t feature, bool set)
{
	const uint32_t bit = 1u << static_cast<unsigned>(feature);
	_header[2] = set ? (_header[2] | bit) : (_header[2] & ~bit);
	return *this;
}

BlockBuilder &BlockBuilder::features(uint32_t word) { _header[2] = word; return *this; }

BlockBuilder &BlockBuilder::kvgVersion(uint32_t major, uint32_t minor, uint32_t patch)
{
	// Each part must fit its bits or it would spill into the next one; 3.1.7 packs to 0x00C00807.
	if (major > 0x3FF || minor > 0x7FF || patch > 0x7FF)
		misuse("the kvg version has 10, 11 and 11 bits");
	_header[3] = (major << 22) | (minor << 11) | patch;
	return *this;
}

BlockBuilder &BlockBuilder::wrapperVersion(uint32_t version) { _header[4] = version; return *this; }
BlockBuilder &BlockBuilder::boardBaseFreq(uint32_t hertz) { _header[5] = hertz; return *this; }
BlockBuilder &BlockBuilder::interleavingStride(uint32_t stride) { _header[6] = stride; return *this; }

BlockBuilder &BlockBuilder::cmdIn(uint64_t address, uint32_t length)
{
	setAddress(_header, 7, address);
	_header[9] = length;
	return *this;
}

BlockBuilder &BlockBuilder::cmdOut(uint64_t address, uint32_t length)
{
	setAddress(_header, 10, address);
	_header[12] = length;
	return *this;
}

BlockBuilder &BlockBuilder::spawnIn(uint64_t address, uint32_t length)
{
	setAddress(_header, 13, address);
	_header[15] = length;
	return *this;
}

BlockBuilder &BlockBuilder::spawnOut(uint64_t address, uint32_t length)
{
	setAddress(_header, 16, address);
	_header[18] = length;
	return *this;
}

BlockBuilder &BlockBuilder::managedRstn(uint64_t address) { setAddress(_header, 19, address); return *this; }
BlockBuilder &BlockBuilder::hwcounter(uint64_t address) { setAddress(_header, 21, address); return *this; }
BlockBuilder &BlockBuilder::drvmAxilite(uint64_t address) { setAddress(_header, 23, address); return *this; }
BlockBuilder &BlockBuilder::cms(uint64_t address) { setAddress(_header, 25, address); return *this; }
BlockBuilder &BlockBuilder::sysmon(uint64_t address) { setAddress(_header, 27, address); return *this; }
BlockBuilder &BlockBuilder::userId(uint32_t id) { _header[33] = id; return *this; }
BlockBuilder &BlockBuilder::memorySize(uint32_t gigabytes) { _header[34] = gigabytes; return *this; }

BlockBuilder &BlockBuilder::types(std::vector<AccType> types, int at)
{
	// Checked before anything is stored, because build() masks and shifts these values and would
	// silently drop the excess bits.
	for (const AccType &type : types) {
		if (type._count > 0xFFFF || type._type >> 40 != 0 || type._freq >> 24 != 0
				|| type._description.size() > BITINFO_DESCRIPTION_SIZE)
			misuse("a type has a 16-bit count, a 40-bit type, a 24-bit frequency and 32 characters");
	}
	_types = std::move(types);
	_typesSet = true;
	_typesAt = at;
	return *this;
}

BlockBuilder &BlockBuilder::kvgCall(std::string text, int at) { _kvgCall = Text{true, std::move(text), at}; return *this; }
BlockBuilder &BlockBuilder::hwrVlnv(std::string text, int at) { _hwrVlnv = Text{true, std::move(text), at}; return *this; }
BlockBuilder &BlockBuilder::notes(std::string text, int at) { _notes = Text{true, std::move(text), at}; return *this; }

BlockBuilder &BlockBuilder::word(unsigned index, uint32_t value)
{
	if (index >= BITINFO_WORDS)
		misuse("the block has 1024 words");
	// Kept in call order, so the later of two writes to one index wins.
	_raw.emplace_back(index, value);
	return *this;
}

BlockBuilder &BlockBuilder::descriptor(unsigned index, uint32_t size, uint32_t offset)
{
	return word(index, descriptorWord(size, offset));
}

// Works on a copy of the header and changes no member, so a builder can be built again or altered
// further.
BlockBuilder::Block BlockBuilder::build() const
{
	Block block = _header;
	uint32_t next = FirstFreeWord;
	// Returns where a piece goes. A piece with a position of its own leaves `next` alone, so the
	// ones laid out after it close up as if it were absent.
	auto place = [&next](int at, uint32_t words) {
		const uint32_t where = (at >= 0) ? static_cast<uint32_t>(at) : next;
		if (at < 0)
			next += words;
		return where;
	};

	uint32_t total = 0;
	if (_typesSet) {
		const uint32_t size = static_cast<uint32_t>(_types.size() * BITINFO_ACC_TYPE_SIZE);
		const uint32_t at = place(_typesAt, size / 4);
		block[29] = descriptorWord(size, at);
		for (size_t k = 0; k < _types.size(); ++k) {
			const AccType &type = _types[k];
			const size_t entry = at + k * BITINFO_ACC_TYPE_WORDS;
			// Entries beyond the block are dropped and not counted in `total`, yet the descriptor
			// above keeps the full size; a test can so describe a table that overruns the block.
			if (entry + BITINFO_ACC_TYPE_WORDS > block.size())
				break;
			// Count 2, type 0x019A3BC5D1 and frequency 300000 (0x493E0) become 0xC5D10002,
			// 0xE0019A3B and 0x00000493.
			block[entry] = type._count | static_cast<uint32_t>((type._type & 0xFFFF) << 16);
			block[entry + 1] = static_cast<uint32_t>((type._type >> 16) & 0xFFFFFF) | ((type._freq & 0xFF) << 24);
			block[entry + 2] = type._freq >> 8;
			pack(block, static_cast<uint32_t>(entry + 3), type._description);
			total += type._count;
		}
	}
	if (!_accCountSet)
		block[1] = total;

	const std::pair<unsigned, const Text *> texts[] = {{30, &_kvgCall}, {31, &_hwrVlnv}, {32, &_notes}};
	for (const auto &text : texts) {
		// An empty text that was set still gets a descriptor, with size 0 and the current offset;
		// one never set leaves its word zero.
		if (!text.second->_set)
			continue;
		const uint32_t at = place(text.second->_at, wordsFor(text.second->_text.size()));
		block[text.first] = descriptorWord(static_cast<uint32_t>(text.second->_text.size()), at);
		pack(block, at, text.second->_text);
	}
	// Counts laid-out pieces alone; explicitly placed ones may run past the end and are clipped
	// instead.
	if (next > BITINFO_WORDS)
		misuse("the laid-out tables and texts do not fit the block");

	for (const auto &raw : _raw)
		block[raw.first] = raw.second;
	return block;
}

std::vector<uint8_t> BlockBuilder::bytes() const
{
	return blockBytes(build());
}

std::vector<uint8_t> blockBytes(const BlockBuilder::Block &block)
{
	std::vector<uint8_t> bytes;
	bytes.reserve(BITINFO_SIZE);
	for (uint32_t word : block) {
		// Shifting rather than copying memory gives the same bytes on a host of either byte order.
		for (unsigned shift = 0; shift < 32; shift += 8)
			bytes.push_back(static_cast<uint8_t>(word >> shift));
	}
	return bytes;
}

// Exercises the edges of the fields: the largest type and frequency, a 31-character description
// that leaves one zero byte and a 32-character one that leaves none. The type counts make word 1
// equal 2 + 1 + 3 = 6.
BlockBuilder fullBoard()
{
	BlockBuilder builder;
	builder.version(15)
		.features(0x1FFF)
		.kvgVersion(3, 1, 7)
		.wrapperVersion(13)
		.boardBaseFreq(156250000)
		.interleavingStride(4096)
		.cmdIn(0x200000000ULL, 64)
		.cmdOut(0xA0010000, 64)
		.spawnIn(0xA0020000, 1024)
		.spawnOut(0xA0030000, 2048)
		.managedRstn(0xA0040000)
		.hwcounter(0xA0050000)
		.drvmAxilite(0xFFFFFFFF00000008ULL)
		.cms(0xA0070000)
		.sysmon(0xA0080000)
		.userId(0x5EEDBEEF)
		.memorySize(8)
		.types({
			{2, 0x0100000000ULL | 0x9A3BC5D1, 300000, "vecdotExample"},
			{1, 0x02F00DCAFEULL, 0xFFFFFF, "a description of 31 characters."},
			{3, 0xFFFFFFFFFFULL, 1, "thirty-two characters, no zero!!"},
		})
		.kvgCall("kvg --name=full --board=zcu102 --hwruntime=pom --jobs=8")
		.hwrVlnv("varda.example:hwr:pom:3.8")
		.notes("Built for the reader's tests.");
	return builder;
}

// Here the table, call and vlnv are present but empty, so words 29 to 31 each hold 0x00230000,
// whereas the notes were never set and word 32 stays 0.
BlockBuilder bareBoard()
{
	BlockBuilder builder;
	builder.types({}).kvgCall("").hwrVlnv("");
	return builder;
}

} // namespace fpga_test
