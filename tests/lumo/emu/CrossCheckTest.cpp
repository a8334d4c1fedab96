// A small traced program writes a trace through liblumo; the trace loads,
// its events read back as written, and writing the events read back with
// the test writer gives liblumo's stream files byte for byte.

#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

#include <lumo.h>

#include "EmuTestSupport.hpp"
#include "lumo/support/Child.hpp"

using namespace lumoemu;

namespace {

struct Emitted {
	std::string mcv;
	std::vector<uint8_t> payload;
	bool jumbo;
};

// Enough 28-byte events to fill the 2 MiB buffer once, so that the library
// writes it and adds its own "OF[" / "OF]" pair.
constexpr int fillEvents = 80000;

// What thread w of the program emits besides the library's own "OF[" / "OF]".
std::vector<Emitted> sequence(int w)
{
	std::vector<Emitted> out;
	if (w == 1) {
		for (int i = 0; i < fillEvents; i++)
			out.push_back({"Xf.", std::vector<uint8_t>(16, (uint8_t) i), false});
	}
	for (int i = 0; i < 40; i++) {
		std::string mcv = {'X', (char) ('a' + w), (char) ('0' + i % 10)};
		switch (i % 5) {
		case 0:
			out.push_back({mcv, {}, false});
			break;
		case 1:
			out.push_back({mcv, {(uint8_t) i, (uint8_t) w}, false});
			break;
		case 2:
			out.push_back({mcv, std::vector<uint8_t>(16, (uint8_t) i), false});
			break;
		case 3:
			out.push_back({mcv, std::vector<uint8_t>((size_t) (i % 7), (uint8_t) w), true});
			break;
		default:
			out.push_back({"OM[", testtrace::fields({testtrace::le<int64_t>(i), testtrace::le<int32_t>(2)}), false});
			break;
		}
	}
	return out;
}

void emit(const Emitted &e)
{
	lumo_ev ev;
	memset(&ev, 0, sizeof(ev));
	lumo_ev_set_mcv(&ev, e.mcv.c_str());
	lumo_ev_set_clock(&ev, lumo_clock_now());
	if (e.jumbo) {
		lumo_ev_jumbo_emit(&ev, e.payload.data(), (uint32_t) e.payload.size());
	} else if (e.mcv == "OM[") {
		int64_t value;
		memcpy(&value, e.payload.data(), sizeof(value));
		lumo_mark_push(2, value);
	} else {
		if (!e.payload.empty())
			lumo_payload_add(&ev, e.payload.data(), (int) e.payload.size());
		lumo_ev_emit(&ev);
	}
}

void tracedThread(int w, int tid)
{
	lumo_thread_init(tid);
	lumo_add_cpu(w, 10 + w);
	lumo_mark_type(2, LUMO_MARK_STACK, "Step");
	for (const Emitted &e : sequence(w))
		emit(e);
	lumo_flush();
	lumo_thread_free();
}

TEST(EmuCrossCheck, TraceOfLibLumoReadsBackByteForByte)
{
	TempDir dir;
	ChildResult result = runInChild(
		[] {
			lumo_version_check_str(LUMO_LIB_VERSION);
			lumo_proc_init(1, "cross.1", (int) getpid());
			lumo_thread_init(getpid());
			std::thread worker(tracedThread, 1, (int) getpid() + 1);
			worker.join();
			lumo_add_cpu(0, 10);
			lumo_mark_type(2, LUMO_MARK_STACK, "Step");
			for (const Emitted &e : sequence(0))
				emit(e);
			lumo_flush();
			lumo_thread_free();
			lumo_proc_fini();
		},
		dir.path(), {{"LUMO_TRACEDIR", "trace"}});
	ASSERT_TRUE(result.exited && result.exitCode == 0) << result.err;

	MessageCapture capture;
	LoadedTrace loaded;
	std::string root = dir / "trace";
	ASSERT_EQ(trace_load(loaded.t, root.c_str()), 0) << capture.text();
	loaded.args.tracedir = loaded.t.tracedir.c_str();
	ASSERT_EQ(system_init(loaded.sys, loaded.args, loaded.t), 0) << capture.text();
	ASSERT_EQ(loaded.sys.nthreads, 2u);
	ASSERT_EQ(loaded.sys.nphycpus, 2u);
	EXPECT_EQ(capture.lines("ERROR").size(), 0u) << capture.text();
	EXPECT_EQ(capture.lines("WARN").size(), 0u) << capture.text();

		// The events as the player hands them out, per stream.
	std::map<const stream *, std::vector<testtrace::Event>> read;
	player &p = loaded.p;
	ASSERT_EQ(player_init(p, loaded.t, 0), 0);
	ASSERT_EQ(check_clock_gate(loaded.t), 0);
	int64_t last = 0;
	int steps;
	while ((steps = player_step(p)) == 0) {
		const emu_ev &ev = p.ev;
		EXPECT_GE(ev.sclock, last);
		last = ev.sclock;
		testtrace::Event e;
		e.mcv = ev.mcv;
		e.clock = (uint64_t) ev.rclock;
		e.jumbo = ev.isJumbo;
		const uint8_t *data = ev.payload;
		size_t size = ev.payloadSize;
		if (ev.isJumbo) {
			EXPECT_EQ(read_u32(data), (uint32_t) (size - 4));
			data += 4;
			size -= 4;
		}
		if (size > 0)
			e.payload.assign(data, data + size);
		read[p.previous].push_back(e);
	}
	ASSERT_EQ(steps, 1);

	for (const auto &s : loaded.t.streams) {
		const lpt *entry = system_get_lpt(*s);
		ASSERT_NE(entry, nullptr);
		int w = (entry->t->tid == entry->p->pid) ? 0 : 1;
		const std::vector<testtrace::Event> &events = read[s.get()];

		// As written, with the library's flush pair wherever its buffer was
		// written.  The pair that follows the last write stays in the
		// buffer, which the thread's end releases unwritten.
		std::vector<Emitted> expected = sequence(w);
		size_t next = 0;
		size_t flushes = 0;
		for (size_t i = 0; i < events.size(); i++) {
			if (events[i].mcv == "OF[") {
				ASSERT_LT(i + 1, events.size());
				EXPECT_EQ(events[i + 1].mcv, "OF]");
				EXPECT_TRUE(events[i].payload.empty());
				i++;
				flushes++;
				continue;
			}
			ASSERT_LT(next, expected.size()) << s->relpath;
			const Emitted &want = expected[next++];
			ASSERT_EQ(events[i].mcv, want.mcv) << s->relpath << " event " << i;
			ASSERT_EQ(events[i].payload, want.payload) << s->relpath << " event " << i;
			ASSERT_EQ(events[i].jumbo, want.jumbo) << s->relpath << " event " << i;
		}
		EXPECT_EQ(next, expected.size()) << s->relpath;
		EXPECT_EQ(flushes, w == 1 ? 1u : 0u) << s->relpath;

		std::string file(reinterpret_cast<const char *>(s->data), (size_t) s->fileSize);
		EXPECT_TRUE(testtrace::streamBytes(events) == file) << s->relpath << ": the rewrite differs";
	}
}

} // namespace
