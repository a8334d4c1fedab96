// Event record encoding: flags, sizes and the on-disk bytes of a lumo_ev.

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "lumo/support/LumoTestSupport.hpp"

namespace {

// The low four bits of flags hold the payload size minus one: 2 bytes give 0x01 and 16 give 0x0f.
// Zero stands for no payload, which leaves a single byte without an encoding.
struct PayloadCase {
	const char *name;
	std::vector<int> fieldSizes;
	uint8_t flags;
	size_t payloadSize;
};

class PayloadEncoding : public ::testing::TestWithParam<PayloadCase> {
};

TEST_P(PayloadEncoding, FlagsAndSizesFollowThePayload)
{
	const PayloadCase &c = GetParam();
	lumo_ev ev;
	// Adding a payload continues from the size already in the flags, so the record must start
	// zeroed.
	memset(&ev, 0, sizeof(ev));
	std::vector<uint8_t> expected;
	// Keeps counting across fields, so {8, 4} writes 1 to 8 and then 9 to 12, and a misplaced or
	// overwritten field changes the result.
	uint8_t next = 1;
	for (int size : c.fieldSizes) {
		std::vector<uint8_t> field((size_t) size);
		for (uint8_t &byte : field)
			byte = next++;
		lumo_payload_add(&ev, field.data(), size);
		expected.insert(expected.end(), field.begin(), field.end());
	}
	EXPECT_EQ(ev.header.flags, c.flags);
	EXPECT_EQ(lumo_payload_size(&ev), c.payloadSize);
	EXPECT_EQ(lumo_ev_size(&ev), 12 + c.payloadSize);
	// Fields are packed back to back from byte 12.
	const uint8_t *raw = reinterpret_cast<const uint8_t *>(&ev);
	EXPECT_EQ(std::vector<uint8_t>(raw + 12, raw + 12 + expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(Lumo, PayloadEncoding, ::testing::Values(
	PayloadCase{"none", {}, 0x00, 0},
	PayloadCase{"two", {2}, 0x01, 2},
	PayloadCase{"sixteen", {16}, 0x0f, 16},
	PayloadCase{"twoEights", {8, 8}, 0x0f, 16},
	PayloadCase{"markLayout", {8, 4}, 0x0b, 12},
	PayloadCase{"fourTimesFour", {4, 4, 4, 4}, 0x0f, 16},
	PayloadCase{"fourteenThenTwo", {14, 2}, 0x0f, 16}),
	[](const auto &info) { return std::string(info.param.name); });

TEST(LumoEvent, HeaderBytesAreTheOnDiskForm)
{
	lumo_ev ev;
	memset(&ev, 0, sizeof(ev));
	lumo_ev_set_mcv(&ev, "OF[");
	lumo_ev_set_clock(&ev, 0x0102030405060708ull);
	const uint8_t *raw = reinterpret_cast<const uint8_t *>(&ev);
	// One flags byte, three characters and the clock with its lowest byte first, whatever the
	// host's own byte order.
	const uint8_t expected[12] = {0x00, 'O', 'F', '[', 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
	EXPECT_EQ(memcmp(raw, expected, sizeof(expected)), 0);
	EXPECT_EQ(lumo_ev_get_clock(&ev), 0x0102030405060708ull);
}

TEST(LumoEvent, JumboPayloadSizeCountsTheSizeField)
{
	struct {
		uint32_t stored;
		size_t payload;
	} cases[] = {{0, 4}, {5, 9}, {LUMO_MAX_EV_BUF - 17, LUMO_MAX_EV_BUF - 13}};
	for (const auto &c : cases) {
		lumo_ev ev;
		memset(&ev, 0, sizeof(ev));
		ev.header.flags = 0x13;
		// The stored size excludes its own 4 bytes: 5 gives a payload of 9 and an event of 21. The
		// largest case comes to LUMO_MAX_EV_BUF - 1 with the header.
		ev.payload.jumbo.size = c.stored;
		EXPECT_EQ(lumo_payload_size(&ev), c.payload) << c.stored;
		EXPECT_EQ(lumo_ev_size(&ev), 12 + c.payload) << c.stored;
	}
}

// The sizes in before must be accepted; the add of size is the one that has to abort with err.
struct RefusedAdd {
	const char *name;
	std::vector<int> before;
	uint8_t flags;
	int size;
	const char *err;
};

class RefusedPayloadAdd : public ::testing::TestWithParam<RefusedAdd> {
};

TEST_P(RefusedPayloadAdd, Aborts)
{
	const RefusedAdd &c = GetParam();
	// The abort would end the test program, so the adds run in a child process.
	ChildResult result = runInChild([&] {
		lumo_ev ev;
		memset(&ev, 0, sizeof(ev));
		ev.header.flags = c.flags;
		uint8_t bytes[32] = {};
		for (int size : c.before)
			lumo_payload_add(&ev, bytes, size);
		lumo_payload_add(&ev, bytes, c.size);
	});
	expectAbort(result, c.err);
}

// A payload holds at most 16 bytes: 14 + 4 = 18 is refused, as is anything after 8 + 8. A jumbo
// event refuses even a size that would otherwise fit.
INSTANTIATE_TEST_SUITE_P(Lumo, RefusedPayloadAdd, ::testing::Values(
	RefusedAdd{"oneByte", {}, 0, 1, "FATAL: lumo_payload_add: payload size 1 too small\n"},
	RefusedAdd{"negative", {}, 0, -4, "FATAL: lumo_payload_add: payload size -4 too small\n"},
	RefusedAdd{"pastSixteen", {14}, 0, 4, "FATAL: lumo_payload_add: no space left for 4 bytes\n"},
	RefusedAdd{"fullThenTwo", {8, 8}, 0, 2, "FATAL: lumo_payload_add: no space left for 2 bytes\n"},
	RefusedAdd{"jumbo", {}, 0x13, 4, "FATAL: lumo_payload_add: event is marked as jumbo\n"}),
	[](const auto &info) { return std::string(info.param.name); });

} // namespace
