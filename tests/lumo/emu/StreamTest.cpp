// The stream reader: the event size rule and the current event read in
// place, the header checks, stepping to the end and every stepping error,
// and streams past 2 GiB.  In-memory streams end where an inaccessible page
// begins, so any read past their end faults.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

#include "EmuTestSupport.hpp"

using namespace lumoemu;
using testtrace::Event;
using testtrace::event;
using testtrace::jumboEvent;
using testtrace::le;

namespace {

// A trace whose streams are byte buffers.
class BufferTrace {
	std::vector<std::unique_ptr<GuardedBytes>> _buffers;

public:
	trace t;

	// Adds a stream holding exactly bytes; the result of its loading in
	// loaded.
	stream &add(const std::string &relpath, const std::string &bytes, int *loaded = nullptr)
	{
		_buffers.push_back(std::make_unique<GuardedBytes>(bytes));
		auto s = std::make_unique<stream>();
		s->relpath = relpath;
		s->obspath = relpath + "/stream.obs";
		int result = stream_load_buffer(*s, _buffers.back()->data(), (int64_t) bytes.size());
		if (loaded != nullptr)
			*loaded = result;
		t.streams.push_back(std::move(s));
		return *t.streams.back();
	}
};

// ---- Event size rule and the current event ----

struct FillCase {
	const char *label;
	Event ev;
	// Replaces the flags byte when not 0.
	uint8_t flags;
	int64_t size;
	int hasPayload;
	size_t payloadSize;
	int jumbo;
};

const FillCase fillCases[] = {
	{"no_payload", event("Aa0", 2), 0, 12, 0, 0, 0},
	{"two_bytes", event("Ab1", 2, {1, 2}), 0, 14, 1, 2, 0},
	{"sixteen_bytes", event("Ac2", 2, std::vector<uint8_t>(16, 7)), 0, 28, 1, 16, 0},
	{"jumbo_empty", jumboEvent("Ad3", 2, {}), 0, 16, 1, 4, 1},
	{"jumbo_five_bytes", jumboEvent("Ae4", 2, {1, 2, 3, 4, 5}), 0, 21, 1, 9, 1},
	// Bit 0x10 alone makes a jumbo event, whatever the low nibble holds.
	{"jumbo_bit_alone", jumboEvent("Af5", 2, {9, 9}), 0x10, 18, 1, 6, 1},
	{"jumbo_bit_full_nibble", jumboEvent("Ag6", 2, {9}), 0x1f, 17, 1, 5, 1},
};

class EmuStreamFill : public ::testing::TestWithParam<FillCase> {};

TEST_P(EmuStreamFill, SizeRuleAndEventReadInPlace)
{
	const FillCase &c = GetParam();
	MessageCapture capture;
	// A 14-byte event first, so the event under test, its clock and its
	// payload all lie at offsets that are not multiples of 4 or 8.
	std::string record = testtrace::encodeEvent(c.ev);
	if (c.flags != 0)
		record[0] = (char) c.flags;
	std::string bytes = testtrace::streamBytes({event("Lx.", 1, {0xaa, 0xbb})}) + record;

	BufferTrace traced;
	stream &s = traced.add("s", bytes);
	const uint8_t *at = s.data + 8 + 14;
	EXPECT_EQ(event_size(at, (int64_t) record.size()), c.size);
	ASSERT_EQ((size_t) c.size, record.size());

	player p;
	ASSERT_EQ(player_init(p, traced.t, 0), 0);
	ASSERT_EQ(player_step(p), 0);
	EXPECT_STREQ(p.ev.mcv, "Lx.");
	ASSERT_EQ(player_step(p), 0);
	const emu_ev &ev = p.ev;
	EXPECT_EQ(std::string(ev.mcv), c.ev.mcv);
	EXPECT_EQ(ev.rclock, 2);
	EXPECT_EQ(ev.sclock, 2);
	EXPECT_EQ(ev.dclock, 1);
	EXPECT_EQ(ev.hasPayload, c.hasPayload);
	EXPECT_EQ(ev.payloadSize, c.payloadSize);
	EXPECT_EQ(ev.isJumbo, c.jumbo);
	if (c.hasPayload) {
		// In the stream data itself, not a copy.
		EXPECT_EQ(ev.payload, at + 12);
		EXPECT_EQ(memcmp(ev.payload, record.data() + 12, ev.payloadSize), 0);
		if (c.jumbo) {
			EXPECT_EQ(read_u32(ev.payload), (uint32_t) (c.payloadSize - 4));
		}
	} else {
		EXPECT_EQ(ev.payload, nullptr);
	}
	EXPECT_EQ(player_step(p), 1);
	EXPECT_EQ(capture.text(), "");
}

INSTANTIATE_TEST_SUITE_P(Events, EmuStreamFill, ::testing::ValuesIn(fillCases),
	[](const auto &info) { return std::string(info.param.label); });

TEST(EmuStream, ClockReadAsSignedWithOffset)
{
	MessageCapture capture;
	BufferTrace traced;
	stream &s = traced.add("s", testtrace::streamBytes({event("Aa.", 0x0123456789abcdefULL)}));
	s.clockOffset = -0x0100000000000000LL;
	player p;
	ASSERT_EQ(player_init(p, traced.t, 0), 0);
	ASSERT_EQ(player_step(p), 0);
	EXPECT_EQ(p.ev.rclock, 0x0123456789abcdefLL);
	EXPECT_EQ(p.ev.sclock, 0x0023456789abcdefLL);
	EXPECT_EQ(s.deltaClock, 0x0023456789abcdefLL);
}

// ---- Header checks on a buffer ----

struct HeaderCase {
	const char *label;
	std::string bytes;
	std::vector<std::string> messages;
	int result;
};

std::string header(const char *magic, uint32_t version)
{
	std::string bytes(magic, 4);
	for (int i = 0; i < 4; i++)
		bytes.push_back((char) (uint8_t) (version >> (8 * i)));
	return bytes;
}

const HeaderCase headerCases[] = {
	{"empty", "", {"lumoemu: ERROR: load_stream_fd: stream s/stream.obs is empty"}, -1},
	{"seven_bytes", header("lumo", 1).substr(0, 7),
		{"lumoemu: ERROR: check_stream_header: stream 's/stream.obs': incomplete stream header",
			"lumoemu: ERROR: load_obs: stream has bad header: s/stream.obs"},
		-1},
	{"wrong_magic", header("xumo", 1),
		{"lumoemu: ERROR: check_stream_header: stream 's/stream.obs': wrong stream magic 'xumo' (expected 'lumo')",
			"lumoemu: ERROR: load_obs: stream has bad header: s/stream.obs"},
		-1},
	{"wrong_version", header("lumo", 2),
		{"lumoemu: ERROR: check_stream_header: stream 's/stream.obs': stream version mismatch 2 (expected 1)",
			"lumoemu: ERROR: load_obs: stream has bad header: s/stream.obs"},
		-1},
	// A bad magic does not spare the version check.
	{"both_wrong", header("LUMO", 0x01000000),
		{"lumoemu: ERROR: check_stream_header: stream 's/stream.obs': wrong stream magic 'LUMO' (expected 'lumo')",
			"lumoemu: ERROR: check_stream_header: stream 's/stream.obs': stream version mismatch 16777216 "
			"(expected 1)",
			"lumoemu: ERROR: load_obs: stream has bad header: s/stream.obs"},
		-1},
	{"zero_events", header("lumo", 1), {"lumoemu: WARN: stream 's' has zero events"}, 0},
};

class EmuStreamHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(EmuStreamHeader, Checks)
{
	MessageCapture capture;
	BufferTrace traced;
	int loaded = 1;
	stream &s = traced.add("s", GetParam().bytes, &loaded);
	EXPECT_EQ(loaded, GetParam().result);
	EXPECT_EQ(capture.lines(), GetParam().messages);
	if (loaded == 0) {
		// Loaded but inactive: no part in the replay.
		EXPECT_EQ(s.active, 0);
		EXPECT_EQ(s.readOffset, 8);
		player p;
		ASSERT_EQ(player_init(p, traced.t, 0), 0);
		EXPECT_EQ(player_step(p), 1);
	}
}

INSTANTIATE_TEST_SUITE_P(Headers, EmuStreamHeader, ::testing::ValuesIn(headerCases),
	[](const auto &info) { return std::string(info.param.label); });

// ---- Stepping ----

std::string cut(std::string bytes, size_t n)
{
	bytes.resize(bytes.size() - n);
	return bytes;
}

struct StepCase {
	const char *label;
	std::string bytes;
	// Events taken before the failure.
	std::vector<std::string> played;
	std::vector<std::string> messages;
};

const std::string twoEvents = testtrace::streamBytes({event("Aa.", 1, {1, 2, 3, 4}), event("Ab.", 2, {5, 6})});
const std::string withJumbo = testtrace::streamBytes({event("Aa.", 1), jumboEvent("Aj.", 2, {1, 2, 3})});
const char *incomplete = "lumoemu: ERROR: stream_step: stream 's' ends with incomplete event";
const char *cannotStep = "lumoemu: ERROR: step_stream: cannot step stream 's'";

const StepCase stepCases[] = {
	{"first_event_cut_in_header", testtrace::streamHeader() + std::string(11, '\0'), {},
		{incomplete, cannotStep, "lumoemu: ERROR: player_init: step_stream failed"}},
	{"first_event_cut_in_payload", cut(testtrace::streamBytes({event("Aa.", 1, {1, 2})}), 1), {},
		{incomplete, cannotStep, "lumoemu: ERROR: player_init: step_stream failed"}},
	{"last_event_cut_by_one_byte", cut(twoEvents, 1), {"Aa."},
		{incomplete, cannotStep, "lumoemu: ERROR: player_step: step_stream() failed"}},
	{"last_event_one_byte_left", cut(twoEvents, 13), {"Aa."},
		{incomplete, cannotStep, "lumoemu: ERROR: player_step: step_stream() failed"}},
	// The jumbo size field itself is cut: its bytes are never read.
	{"jumbo_size_field_cut", cut(withJumbo, 5), {"Aa."},
		{incomplete, cannotStep, "lumoemu: ERROR: player_step: step_stream() failed"}},
	{"jumbo_data_cut", cut(withJumbo, 1), {"Aa."},
		{incomplete, cannotStep, "lumoemu: ERROR: player_step: step_stream() failed"}},
	// A jumbo size near 4 GiB would wrap a 32-bit sum.
	{"jumbo_size_huge", [] {
		 std::string bytes = withJumbo;
		 bytes.replace(8 + 12 + 12, 4, "\xff\xff\xff\xff", 4);
		 return bytes;
	 }(),
		{"Aa."}, {incomplete, cannotStep, "lumoemu: ERROR: player_step: step_stream() failed"}},
	{"clock_goes_backwards", testtrace::streamBytes({event("Aa.", 10), event("Ab.", 9)}), {"Aa."},
		{"lumoemu: ERROR: stream_step: clock goes backwards 10 -> 9 in stream 's' at offset 20", cannotStep,
			"lumoemu: ERROR: player_step: step_stream() failed"}},
	// The raw clock is signed: 2^63 and above is negative, below the start.
	{"clock_negative", testtrace::streamBytes({event("Aa.", 0x8000000000000000ULL)}), {},
		{"lumoemu: ERROR: stream_step: clock goes backwards 0 -> -9223372036854775808 in stream 's' at offset 8",
			cannotStep, "lumoemu: ERROR: player_init: step_stream failed"}},
	{"equal_clocks_pass", testtrace::streamBytes({event("Aa.", 5), event("Ab.", 5)}), {"Aa.", "Ab."}, {}},
};

class EmuStreamStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(EmuStreamStep, StopsAtTheFaultyEvent)
{
	const StepCase &c = GetParam();
	MessageCapture capture;
	BufferTrace traced;
	int loaded = -1;
	stream &s = traced.add("s", c.bytes, &loaded);
	ASSERT_EQ(loaded, 0);

	std::vector<std::string> played;
	player p;
	int result = player_init(p, traced.t, 0);
	while (result == 0) {
		result = player_step(p);
		if (result == 0)
			played.push_back(p.ev.mcv);
	}
	EXPECT_EQ(played, c.played);
	EXPECT_EQ(capture.lines(), c.messages);
	EXPECT_EQ(result, c.messages.empty() ? 1 : -1);
	// A stream that failed is out of the replay for good.
	if (result < 0) {
		EXPECT_EQ(s.active, 0);
		EXPECT_EQ(s.currentEvent, nullptr);
		EXPECT_EQ(step_stream(p, s), 1);
	}
}

INSTANTIATE_TEST_SUITE_P(Steps, EmuStreamStep, ::testing::ValuesIn(stepCases),
	[](const auto &info) { return std::string(info.param.label); });

TEST(EmuStream, StepsToTheEndAndCounts)
{
	MessageCapture capture;
	BufferTrace traced;
	stream &s = traced.add("s", twoEvents);
	player p;
	ASSERT_EQ(player_init(p, traced.t, 0), 0);
	// The first event counts when it is read at initialisation.
	EXPECT_EQ(p.nprocessed, 1);
	EXPECT_EQ(s.readOffset, 8);
	ASSERT_EQ(player_step(p), 0);
	ASSERT_EQ(player_step(p), 0);
	EXPECT_EQ(s.readOffset, 8 + 16);
	EXPECT_EQ(p.nprocessed, 2);
	EXPECT_EQ(player_step(p), 1);
	EXPECT_EQ(s.readOffset, s.fileSize);
	EXPECT_EQ(s.active, 0);
	EXPECT_EQ(s.currentEvent, nullptr);
	EXPECT_EQ(player_step(p), 1);
}

// ---- Files past 2 GiB ----

// A sparse file of 2 GiB + 64 KiB: one jumbo event whose data is the hole,
// then a last event that starts past 2^31.  Only the first and last pages
// are ever touched.
TEST(EmuStreamLargeFile, EventsPastTwoGiB)
{
	TempDir dir;
	const int64_t total = ((int64_t) 1 << 31) + 65536;
	const int64_t last = total - 12;
	const uint32_t data = (uint32_t) (last - 8 - 16);
	std::string start = testtrace::streamHeader() + testtrace::encodeEvent(jumboEvent("Aj.", 1, {}));
	start.replace(8 + 12, 4, reinterpret_cast<const char *>(le<uint32_t>(data).data()), 4);
	std::string end = testtrace::encodeEvent(event("Az.", 2));

	std::string path = dir / "stream.obs";
	int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
	ASSERT_GE(fd, 0);
	ASSERT_EQ(pwrite(fd, start.data(), start.size(), 0), (ssize_t) start.size());
	ASSERT_EQ(pwrite(fd, end.data(), end.size(), (off_t) last), (ssize_t) end.size());
	ASSERT_EQ(close(fd), 0);

	MessageCapture capture(dir.path());
	trace t;
	t.streams.push_back(std::make_unique<stream>());
	stream &s = *t.streams.back();
	s.relpath = "s";
	s.obspath = path;
	int loaded = load_obs(s);
	if (loaded != 0 && sizeof(void *) == 4) {
		GTEST_SKIP() << "no room for a 2 GiB mapping in this 32-bit address space: "
			     << ::testing::PrintToString(capture.lines());
	}
	ASSERT_EQ(loaded, 0) << ::testing::PrintToString(capture.lines());
	EXPECT_EQ(s.fileSize, total);

	player p;
	ASSERT_EQ(player_init(p, t, 0), 0);
	ASSERT_EQ(player_step(p), 0);
	EXPECT_EQ(p.ev.payloadSize, (size_t) data + 4);
	ASSERT_EQ(player_step(p), 0);
	EXPECT_STREQ(p.ev.mcv, "Az.");
	EXPECT_EQ(p.ev.rclock, 2);
	EXPECT_EQ(s.readOffset, last);
	EXPECT_EQ(player_step(p), 1);
	EXPECT_EQ(capture.text(), "");
}

} // namespace
