// The output side end to end: two threads and two CPUs wired as the
// emulator wires them (thread channels and tracks, CPU tracks over the
// threads' channels), a scripted replay of nine events, and the "thread"
// and "cpu" traces compared with golden files written by hand from the
// formats, then passed through the output checker.
//
// The golden records follow from the propagation rules: within an event,
// records come in the order the channels turned dirty (the channels the
// event set first, then the track outputs that changed during the dirty
// phase), and each registration's flags decide what is written.

#include <gtest/gtest.h>

#include "OutputTestSupport.hpp"
#include "emu/Recorder.hpp"
#include "emu/ThreadState.hpp"
#include "emu/Track.hpp"
#include "lumo/vistel/VistelCheck.hpp"

using namespace lumoemu;

namespace {

const std::string golden = LUMO_EMU_TEST_DATA_DIR "/golden-output";
const std::string fixture = LUMO_EMU_TEST_DATA_DIR "/config-fixture";

constexpr int nthreads = 2;
constexpr int ncpus = 2;
constexpr int markType = 103;

struct Thread {
	chan state, cpuGindex, flush, mark;
	// Mode any: the flush channel itself; mode active: the mark.
	track flushAny, markAct;
};

struct Cpu {
	chan nrunning, thRunning;
	// The flush and mark of the thread running on the CPU.
	track flushRun, markRun;
};

class EmuOutputScenario : public ::testing::Test {
protected:
	TempDir dir;
	MessageCapture capture{dir.path()};
	bay b;
	recorder r;
	Thread th[nthreads];
	Cpu cpu[ncpus];
	vsq *cpuTrace = nullptr;
	vsq *threadTrace = nullptr;

	void SetUp() override
	{
		ScopedEnv env("LUMO_CONFIG_DIR", fixture);
		ASSERT_EQ(recorder_init(&r, dir.path().c_str()), 0) << capture.text();
		b.state = BAY_READY;

		for (int i = 0; i < nthreads; i++) {
			chan_init(&th[i].state, CHAN_SINGLE, "thread%d.state", i);
			chan_init(&th[i].cpuGindex, CHAN_SINGLE, "thread%d.cpu_gindex", i);
			chan_init(&th[i].flush, CHAN_SINGLE, "lumo.thread%d.flush", i);
			chan_init(&th[i].mark, CHAN_STACK, "thread%d.mark%d", i, markType - 100);
			th[i].mark.allow_duplicates = 1;
			for (chan *ch : {&th[i].state, &th[i].cpuGindex, &th[i].flush, &th[i].mark})
				ASSERT_EQ(bay_register(&b, ch), 0);
		}
		for (int c = 0; c < ncpus; c++) {
			chan_init(&cpu[c].nrunning, CHAN_SINGLE, "cpu%d.nrunning", c);
			chan_init(&cpu[c].thRunning, CHAN_SINGLE, "cpu%d.th_running", c);
			for (chan *ch : {&cpu[c].nrunning, &cpu[c].thRunning}) {
				ch->ignore_duplicates = 1;
				ASSERT_EQ(bay_register(&b, ch), 0);
			}
		}

		cpuTrace = recorder_add_vsq(&r, "cpu", ncpus);
		threadTrace = recorder_add_vsq(&r, "thread", nthreads);
		ASSERT_TRUE(cpuTrace != nullptr && threadTrace != nullptr) << capture.text();
		vst *threadBody = &threadTrace->body;
		vst *cpuBody = &cpuTrace->body;

		for (int i = 0; i < nthreads; i++) {
			ASSERT_EQ(vst_register(threadBody, i, 4, &b, &th[i].state, VST_SKIPDUP), 0);
			ASSERT_EQ(vst_register(threadBody, i, 6, &b, &th[i].cpuGindex, VST_NEXT), 0);
		}
		for (int c = 0; c < ncpus; c++)
			ASSERT_EQ(vst_register(cpuBody, c, 3, &b, &cpu[c].nrunning, VST_ZERO), 0);

		for (int i = 0; i < nthreads; i++) {
			Thread &t = th[i];
			ASSERT_EQ(track_init(&t.flushAny, &b, TRACK_TYPE_TH, TRACK_TH_ANY, "lumo.thread%d.flush", i), 0);
			ASSERT_EQ(track_connect_thread(&t.flushAny, &t.state, &t.flush), 0);
			ASSERT_EQ(vst_register(threadBody, i, 7, &b, track_get_output(&t.flushAny), VST_SKIPDUP), 0);
			ASSERT_EQ(track_init(&t.markAct, &b, TRACK_TYPE_TH, TRACK_TH_ACT, "thread%d.mark%d", i, markType - 100), 0);
			ASSERT_EQ(track_connect_thread(&t.markAct, &t.state, &t.mark), 0);
			ASSERT_EQ(vst_register(threadBody, i, markType, &b, track_get_output(&t.markAct), VST_SKIPDUPNULL), 0);
		}
		chan *flushes[] = {&th[0].flush, &th[1].flush};
		chan *marks[] = {&th[0].mark, &th[1].mark};
		for (int c = 0; c < ncpus; c++) {
			Cpu &p = cpu[c];
			ASSERT_EQ(track_init(&p.flushRun, &b, TRACK_TYPE_TH, TRACK_TH_RUN, "lumo.cpu%d.flush", c), 0);
			ASSERT_EQ(track_connect_cpu(&p.flushRun, &p.thRunning, flushes, nthreads), 0);
			ASSERT_EQ(vst_register(cpuBody, c, 7, &b, track_get_output(&p.flushRun), VST_SKIPDUP), 0);
			ASSERT_EQ(track_init(&p.markRun, &b, TRACK_TYPE_TH, TRACK_TH_RUN, "cpu%d.mark%d", c, markType - 100), 0);
			ASSERT_EQ(track_connect_cpu(&p.markRun, &p.thRunning, marks, nthreads), 0);
			ASSERT_EQ(vst_register(cpuBody, c, markType, &b, track_get_output(&p.markRun), VST_SKIPDUPNULL), 0);
		}

		declare();
		// The propagation after the models connected.
		ASSERT_EQ(bay_propagate(&b), 0);
	}

	void declare()
	{
		const char *states[] = {"Unknown", "Running", "Paused", "Dead", "Cooling", "Warming"};
		vsc_type *state = vsc_add_type(&threadTrace->conf, 4, "Thread: thread state");
		ASSERT_NE(state, nullptr);
		for (int s = 0; s < 6; s++)
			ASSERT_NE(vsc_add_value(state, s, states[s]), nullptr);
		vsc_type *affinity = vsc_add_type(&threadTrace->conf, 6, "Thread: CPU affinity");
		ASSERT_NE(affinity, nullptr);
		for (int c = 0; c < ncpus; c++) {
			std::string name = " CPU 0." + std::to_string(c);
			ASSERT_NE(vsc_add_value(affinity, c + 1, name.c_str()), nullptr);
			ASSERT_EQ(vsr_add(&cpuTrace->rows, c, name.c_str()), 0);
		}
		for (int i = 0; i < nthreads; i++)
			ASSERT_EQ(vsr_add(&threadTrace->rows, i, ("TH 1." + std::to_string(11 + i)).c_str()), 0);
		// A mode-any title ends in the blank of an empty suffix.
		const struct {
			vsq *q;
			int type;
			const char *title;
		} types[] = {
			{threadTrace, 7, "Flushing lumo buffer "},
			{threadTrace, markType, "Mark three of the ACTIVE thread"},
			{cpuTrace, 7, "Flushing lumo buffer of the RUNNING thread"},
			{cpuTrace, markType, "Mark three of the RUNNING thread"},
		};
		for (const auto &t : types) {
			vsc_type *added = vsc_add_type(&t.q->conf, t.type, t.title);
			ASSERT_NE(added, nullptr);
			if (t.type == 7) {
				ASSERT_NE(vsc_add_value(added, 1, "Flushing"), nullptr);
			} else {
				ASSERT_NE(vsc_add_value(added, 1, "one"), nullptr);
				ASSERT_NE(vsc_add_value(added, 2, "two"), nullptr);
			}
		}
	}

	void set(chan &ch, value v)
	{
		ASSERT_EQ(chan_set(&ch, v), 0) << capture.text();
	}

	void event(int64_t time, const std::function<void()> &changes)
	{
		ASSERT_EQ(recorder_advance(&r, time), 0) << capture.text();
		changes();
		ASSERT_EQ(bay_propagate(&b), 0) << capture.text();
	}
};

TEST_F(EmuOutputScenario, ScriptedReplayMatchesGoldenFilesAndPassesTheChecker)
{
	Thread &t0 = th[0], &t1 = th[1];
	Cpu &c0 = cpu[0], &c1 = cpu[1];

	// Thread 0 starts on CPU 0, thread 1 on CPU 1.
	event(100, [&] {
		set(t0.cpuGindex, i64(0));
		set(t0.state, i64(TH_ST_RUNNING));
		set(c0.thRunning, i64(0));
		set(c0.nrunning, i64(1));
	});
	event(200, [&] {
		set(t1.cpuGindex, i64(1));
		set(t1.state, i64(TH_ST_RUNNING));
		set(c1.thRunning, i64(1));
		set(c1.nrunning, i64(1));
	});
	// Thread 0 pushes mark 1 and starts flushing: its views and CPU 0's.
	event(300, [&] { ASSERT_EQ(chan_push(&t0.mark, i64(1)), 0); });
	event(400, [&] { set(t0.flush, i64(1)); });
	// Thread 1 cools: still active, no longer running.
	event(500, [&] {
		set(t1.state, i64(TH_ST_COOLING));
		set(c1.thRunning, null());
		set(c1.nrunning, i64(0));
	});
	// One event: the threads swap CPUs and thread 1 changes state; CPU 0's
	// count stays 1 (an ignored duplicate).
	event(600, [&] {
		set(t0.cpuGindex, i64(1));
		set(t1.cpuGindex, i64(0));
		set(t1.state, i64(TH_ST_RUNNING));
		set(c0.thRunning, i64(1));
		set(c0.nrunning, i64(1));
		set(c1.thRunning, i64(0));
		set(c1.nrunning, i64(1));
	});
	EXPECT_EQ(c0.nrunning.is_dirty, 0);
	// Thread 0 ends its flush and pops its mark, now seen from CPU 1.
	event(700, [&] {
		set(t0.flush, null());
		ASSERT_EQ(chan_pop(&t0.mark, i64(1)), 0);
	});
	// Both threads end.
	event(800, [&] {
		set(t1.state, i64(TH_ST_DEAD));
		set(c0.thRunning, null());
		set(c0.nrunning, i64(0));
		set(t1.cpuGindex, null());
	});
	event(900, [&] {
		set(t0.state, i64(TH_ST_DEAD));
		set(c1.thRunning, null());
		set(c1.nrunning, i64(0));
		set(t0.cpuGindex, null());
	});
	// The last event of the trace changes nothing here.
	ASSERT_EQ(recorder_advance(&r, 1000), 0);
	ASSERT_EQ(recorder_finish(&r), 0) << capture.text();
	EXPECT_EQ(linesOf(capture), std::vector<std::string>{});

	for (const char *file : {"thread.vst", "thread.vsc", "thread.row", "cpu.vst", "cpu.vsc", "cpu.row"})
		EXPECT_EQ(readFile(dir / file), readFile(golden + "/" + file)) << file;
	EXPECT_EQ(readFile(dir / "cfg/sub/inner.cfg"), "a window in a subfolder\n");

	vistel::CheckOptions options;
	options.declaredValues = {{"thread", 4}, {"thread", 6}, {"", 7}, {"", markType}};
	vistel::CheckResult check = vistel::checkTraceDir(dir.path(), options);
	ASSERT_TRUE(check.ok()) << check.errorText();
	EXPECT_EQ(vistel::formatReport(*check.find("thread")), "thread: rows 2, records 18, end 1000, types 4 6 7 103");
	EXPECT_EQ(vistel::formatReport(*check.find("cpu")), "cpu: rows 2, records 18, end 1000, types 3 7 103");
}

// The golden files pass the checker on their own: they were written from
// the same formats, independently.
TEST(EmuOutputGolden, GoldenFilesPassTheChecker)
{
	vistel::CheckResult check = vistel::checkTraceDir(golden, {{{"", 4}, {"", 6}, {"", 7}, {"", markType}}});
	EXPECT_TRUE(check.ok()) << check.errorText();
}

// With debug output off, no value is formatted while channels change and
// propagate: the ring of value texts does not move.
TEST_F(EmuOutputScenario, NoValueTextIsFormattedWithoutDebugOutput)
{
	// The ring's order, from 32 texts in a row.
	std::vector<const char *> ring;
	for (int i = 0; i < 32; i++)
		ring.push_back(value_str(null()));
	auto nextOf = [&](const char *text) {
		size_t at = (size_t) (std::find(ring.begin(), ring.end(), text) - ring.begin());
		return ring[(at + 1) % ring.size()];
	};

	auto replay = [&] {
		event(100, [&] {
			set(th[0].cpuGindex, i64(0));
			set(th[0].state, i64(TH_ST_RUNNING));
			set(cpu[0].thRunning, i64(0));
			set(cpu[0].nrunning, i64(1));
			ASSERT_EQ(chan_push(&th[0].mark, i64(1)), 0);
		});
		event(200, [&] {
			// An ignored duplicate takes its own path.
			set(cpu[0].nrunning, i64(1));
			set(th[0].flush, i64(1));
		});
	};

	const char *before = value_str(null());
	replay();
	EXPECT_EQ(value_str(null()), nextOf(before)) << "a value was formatted";

	// The same with debug output on moves the ring: the test can fail.
	is_debug_enabled = 1;
	before = value_str(null());
	event(300, [&] { set(th[0].flush, null()); });
	EXPECT_NE(value_str(null()), nextOf(before));
	EXPECT_FALSE(linesOf(capture, "DEBUG").empty());
}

} // namespace
