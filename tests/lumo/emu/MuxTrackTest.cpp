// Muxes and tracks: wiring errors, the default selection and selectors, and
// propagation through chains of them within one event.

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "OutputTestSupport.hpp"
#include "emu/Mux.hpp"
#include "emu/ThreadState.hpp"
#include "emu/Track.hpp"

using namespace lumoemu;

namespace {

// Each test gets a new bay with five registered channels and a mux that is not yet initialised. A
// test either calls wire() for the usual two-input mux or calls mux_init itself to try other
// wirings. The bay, the channels and the mux are members of one fixture, so they live equally long
// while the mux and the bay refer to them.
class EmuMux : public ::testing::Test {
protected:
	MessageCapture capture;
	bay b;
	chan select, output, in0, in1, stack;
	mux m;

	void SetUp() override
	{
		// The bay is made ready by hand because no emulator drives it here; the tests call
		// bay_propagate directly.
		b.state = BAY_READY;
		makeChan(b, select, "sel");
		makeChan(b, output, "out");
		makeChan(b, in0, "in0");
		makeChan(b, in1, "in1");
		// The only stack channel, kept for the test that a mux refuses an output that is not a
		// single channel.
		makeChan(b, stack, "stack", CHAN_STACK);
	}

	// A null func leaves the mux with its default selection, where the select value is the input's
	// index. With n = 1 only in0 is connected. The ASSERT macros leave only this helper when they
	// fail, so the calling test still runs on.
	void wire(mux_select_func_t func = nullptr, int64_t n = 2)
	{
		ASSERT_EQ(mux_init(&m, &b, &select, &output, func, n), 0);
		ASSERT_EQ(mux_set_input(&m, 0, &in0), 0);
		if (n > 1) {
			ASSERT_EQ(mux_set_input(&m, 1, &in1), 0);
		}
	}

	value out() const
	{
		return chan_read(&output);
	}
};

TEST_F(EmuMux, InitRefusesBadWiring)
{
	// Initialised but never registered, so the bay cannot find it by name.
	chan loose;
	chan_init(&loose, CHAN_SINGLE, "loose");
	// Each call breaks one rule and logs exactly one message, so the expected lines follow the
	// order of the calls.
	EXPECT_EQ(mux_init(&m, &b, &select, &stack, nullptr, 1), -1);
	EXPECT_EQ(mux_init(&m, &b, &select, &select, nullptr, 1), -1);
	EXPECT_EQ(mux_init(&m, &b, &loose, &output, nullptr, 1), -1);
	EXPECT_EQ(mux_init(&m, &b, &select, &loose, nullptr, 1), -1);
	EXPECT_EQ(linesOf(capture), (std::vector<std::string>{"mux_init: output channel must be of type single",
		"mux_init: cannot use same channel as select and output", "mux_init: select channel loose not registered in bay",
		"mux_init: output channel loose not registered in bay"}));

	// The same select and output are accepted now: the refused calls above did not use them up.
	ASSERT_EQ(mux_init(&m, &b, &select, &output, nullptr, 2), 0);
	// The mux relaxes its output channel so that a select change and an input change in one event
	// can both write it, even with an equal value.
	EXPECT_EQ(output.allow_dirty_write, 1);
	EXPECT_EQ(output.allow_duplicates, 1);
	// Before the first selection the index is -1, which is not a valid slot, and the default
	// output is null.
	EXPECT_EQ(m.selected, -1);
	EXPECT_TRUE(value_is_null(m.def_value));
}

TEST_F(EmuMux, SetInputRefusesBadSlots)
{
	ASSERT_EQ(mux_init(&m, &b, &select, &output, nullptr, 2), 0);
	chan loose;
	chan_init(&loose, CHAN_SINGLE, "loose");
	capture.clear();
	// This refusal leaves slot 0 free, as the next call fills it. The call after that fails
	// because a filled slot cannot be replaced.
	EXPECT_EQ(mux_set_input(&m, 0, &output), -1);
	ASSERT_EQ(mux_set_input(&m, 0, &in0), 0);
	EXPECT_EQ(mux_set_input(&m, 0, &in1), -1);
	// Here the bay refuses first and mux_set_input adds its own line, so this one call accounts
	// for two messages.
	EXPECT_EQ(mux_set_input(&m, 1, &loose), -1);
	// With two slots the valid keys are 0 and 1, so 2 and -1 are the nearest values outside the
	// range.
	EXPECT_EQ(mux_set_input(&m, 2, &in1), -1);
	EXPECT_EQ(mux_set_input(&m, -1, &in1), -1);
	EXPECT_EQ(linesOf(capture), (std::vector<std::string>{"mux_set_input: cannot use same input channel as output",
		"mux_set_input: input 0 already has a channel", "bay_add_cb: cannot find channel loose in bay",
		"mux_set_input: bay_add_cb failed", "mux_set_input: input key 2 out of bounds",
		"mux_set_input: input key -1 out of bounds"}));
	// The failed slot stays free.
	EXPECT_EQ(mux_set_input(&m, 1, &in1), 0);
}

TEST_F(EmuMux, DefaultSelectionFollowsTheSelectedInputOnly)
{
	wire();
	ASSERT_EQ(chan_set(&in0, i64(10)), 0);
	ASSERT_EQ(chan_set(&in1, i64(11)), 0);
	// Both inputs hold values before anything is selected; select 1 must then bring in1's 11 to
	// the output, not in0's 10.
	ASSERT_EQ(chan_set(&select, i64(1)), 0);
	ASSERT_EQ(bay_propagate(&b), 0);
	EXPECT_TRUE(value_is_equal(out(), i64(11)));
	EXPECT_EQ(m.selected, 1);

	// An input that is not selected does not reach the output.
	ASSERT_EQ(chan_set(&in0, i64(20)), 0);
	ASSERT_EQ(bay_propagate(&b), 0);
	EXPECT_TRUE(value_is_equal(out(), i64(11)));
	ASSERT_EQ(chan_set(&in1, i64(21)), 0);
	ASSERT_EQ(bay_propagate(&b), 0);
	EXPECT_TRUE(value_is_equal(out(), i64(21)));

	// Null selects nothing: the output takes def_value.
	m.def_value = i64(-7);
	// The default was changed after wiring, and it is still the value used at this next selection.
	ASSERT_EQ(chan_set(&select, null()), 0);
	ASSERT_EQ(bay_propagate(&b), 0);
	EXPECT_TRUE(value_is_equal(out(), i64(-7)));
	// Both records of the selection are reset: the mux's index and the flag in the input that was
	// selected before.
	EXPECT_EQ(m.selected, -1);
	EXPECT_FALSE(m.inputs[1].selected);
}

// In one event the select and the newly selected input change, in either
// order: the output ends with the input's final value.
TEST_F(EmuMux, SelectAndInputInOneEventInEitherOrder)
{
	wire();
	for (bool selectFirst : {true, false}) {
		SCOPED_TRACE(selectFirst ? "select first" : "input first");
		// Each round first settles on input 0, so that the later move to 1 is a real change of
		// selection.
		ASSERT_EQ(chan_set(&select, i64(0)), 0);
		ASSERT_EQ(bay_propagate(&b), 0);
		// The rounds use different values: in the second, in1 still holds 100 from the first, so
		// an output of 100 would reveal a stale read.
		int64_t next = selectFirst ? 100 : 200;
		if (selectFirst) {
			ASSERT_EQ(chan_set(&select, i64(1)), 0);
			ASSERT_EQ(chan_set(&in1, i64(next)), 0);
		} else {
			ASSERT_EQ(chan_set(&in1, i64(next)), 0);
			ASSERT_EQ(chan_set(&select, i64(1)), 0);
		}
		ASSERT_EQ(bay_propagate(&b), 0);
		EXPECT_TRUE(value_is_equal(out(), i64(next))) << value_str(out());
	}
}

// The label becomes the test's name and first is the innermost message. The messages of the
// callers above it are the same for every case, so the test body holds them.
struct SelectError {
	const char *label;
	value select;
	std::string first;
};

// GoogleTest finds this overload by argument type and prints the label instead of the raw bytes of
// the struct.
void PrintTo(const SelectError &c, std::ostream *out)
{
	*out << c.label;
}

class EmuMuxSelectErrors : public EmuMux, public ::testing::WithParamInterface<SelectError> {};

TEST_P(EmuMuxSelectErrors, ChainOfMessages)
{
	wire();
	capture.clear();
	// Setting the bad value succeeds. The selector runs only when the bay propagates the select
	// channel, so the error appears there and passes up through each caller.
	ASSERT_EQ(chan_set(&select, GetParam().select), 0);
	EXPECT_EQ(bay_propagate(&b), -1);
	EXPECT_EQ(linesOf(capture), (std::vector<std::string>{GetParam().first, "select_input: default_select failed",
		"cb_select: select_input failed", "propagate_chan: callback failed for sel",
		"bay_propagate: propagate_chan failed"}));
}

// With two inputs, 2 is the first index past the end and -1 the first below the start. The double
// 1.0 equals a valid index but is refused for its type.
INSTANTIATE_TEST_SUITE_P(DefaultSelection, EmuMuxSelectErrors, ::testing::Values(
	SelectError{"index_equal_to_ninputs", value_int64(2), "default_select: index out of bounds 2"},
	SelectError{"negative_index", value_int64(-1), "default_select: index out of bounds -1"},
	SelectError{"double_value", value_double(1.0), "default_select: only null and int64 values supported"}),
	[](const auto &info) { return std::string(info.param.label); });

TEST_F(EmuMux, SlotWithoutChannelIsNotSelected)
{
	// Three slots, of which only slot 0 gets a channel. Index 2 is therefore in range and passes
	// the default selector; cb_select is the one to refuse it.
	ASSERT_EQ(mux_init(&m, &b, &select, &output, nullptr, 3), 0);
	ASSERT_EQ(mux_set_input(&m, 0, &in0), 0);
	capture.clear();
	ASSERT_EQ(chan_set(&select, i64(2)), 0);
	EXPECT_EQ(bay_propagate(&b), -1);
	EXPECT_EQ(linesOf(capture)[0], "cb_select: selected input has no channel");
}

// Reports failure whatever the select value is, to show how the mux passes on an error from a
// selector supplied by its user.
int failingSelector(mux *, value, mux_input **input)
{
	*input = nullptr;
	return -1;
}

TEST_F(EmuMux, FailingSelector)
{
	wire(failingSelector);
	capture.clear();
	// Index 0 would be valid for the default selection, so the failure can only come from the
	// custom selector. The first message names select_func instead of default_select.
	ASSERT_EQ(chan_set(&select, i64(0)), 0);
	EXPECT_EQ(bay_propagate(&b), -1);
	EXPECT_EQ(linesOf(capture), (std::vector<std::string>{"select_input: select_func failed",
		"cb_select: select_input failed", "propagate_chan: callback failed for sel",
		"bay_propagate: propagate_chan failed"}));
}

// The output of one mux selects another: it turns dirty in the dirty phase
// of the first mux's select channel, and the second mux chooses in the same
// propagation.
TEST_F(EmuMux, SelectChannelDirtiedInTheDirtyPhase)
{
	wire();
	chan out2, c0, c1;
	makeChan(b, out2, "out2");
	makeChan(b, c0, "c0");
	makeChan(b, c1, "c1");
	mux second;
	// The first mux's output is the second one's select. With in0 = 0 and in1 = 1 below, the first
	// mux hands its own index on to the second.
	ASSERT_EQ(mux_init(&second, &b, &output, &out2, nullptr, 2), 0);
	ASSERT_EQ(mux_set_input(&second, 0, &c0), 0);
	ASSERT_EQ(mux_set_input(&second, 1, &c1), 0);
	ASSERT_EQ(chan_set(&in0, i64(0)), 0);
	ASSERT_EQ(chan_set(&in1, i64(1)), 0);
	ASSERT_EQ(chan_set(&c0, i64(500)), 0);
	ASSERT_EQ(chan_set(&c1, i64(501)), 0);
	ASSERT_EQ(bay_propagate(&b), 0);
	// All inputs are set but select is still null, so the first output is null and the second mux
	// selects nothing either.
	EXPECT_TRUE(value_is_null(chan_read(&out2)));

	// Select 1 makes the first output 1, which makes the second mux take c1, 501. One propagate
	// call must carry the change through both.
	ASSERT_EQ(chan_set(&select, i64(1)), 0);
	ASSERT_EQ(bay_propagate(&b), 0);
	EXPECT_TRUE(value_is_equal(chan_read(&out2), i64(501)));
	ASSERT_EQ(chan_set(&select, i64(0)), 0);
	ASSERT_EQ(bay_propagate(&b), 0);
	EXPECT_TRUE(value_is_equal(chan_read(&out2), i64(500)));
	EXPECT_EQ(b.state, BAY_READY);
}

// ---- Tracks ----

class EmuTrack : public ::testing::Test {
protected:
	MessageCapture capture;
	bay b;
	chan state, x;

	void SetUp() override
	{
		b.state = BAY_READY;
		makeChan(b, state, "thread0.state");
		makeChan(b, x, "thread0.x");
		// x is settled at 5 before any track is connected, so a track must read the value already
		// there and cannot rely on seeing it change.
		ASSERT_EQ(chan_set(&x, i64(5)), 0);
		ASSERT_EQ(bay_propagate(&b), 0);
	}

	// Each call is one complete event: the state is set and propagated before the caller looks at
	// the output.
	void setState(int s)
	{
		ASSERT_EQ(chan_set(&state, i64(s)), 0);
		ASSERT_EQ(bay_propagate(&b), 0);
	}
};

TEST_F(EmuTrack, InitNamesTheOutputByMode)
{
	// The three tracks share one name pattern. The mode's suffix keeps their output channels apart
	// in the bay.
	track run, act, any;
	ASSERT_EQ(track_init(&run, &b, TRACK_TYPE_TH, TRACK_TH_RUN, "model.thread%d.x", 0), 0);
	ASSERT_EQ(track_init(&act, &b, TRACK_TYPE_TH, TRACK_TH_ACT, "model.thread%d.x", 0), 0);
	ASSERT_EQ(track_init(&any, &b, TRACK_TYPE_TH, TRACK_TH_ANY, "model.thread%d.x", 0), 0);
	EXPECT_STREQ(run.ch.name, "model.thread0.x.run");
	EXPECT_STREQ(act.ch.name, "model.thread0.x.act");
	EXPECT_STREQ(any.ch.name, "model.thread0.x.any");
	EXPECT_NE(find_bay_chan(&b, "model.thread0.x.act"), nullptr);

	track again, longName;
	// The pattern has no number to fill in, but it yields model.thread0.x.run, the name the first
	// track already registered. The overlong name fails before registration and so logs a single
	// line.
	EXPECT_EQ(track_init(&again, &b, TRACK_TYPE_TH, TRACK_TH_RUN, "model.thread0.x"), -1);
	EXPECT_EQ(track_init(&longName, &b, TRACK_TYPE_TH, TRACK_TH_RUN, "%s", std::string(512, 't').c_str()), -1);
	EXPECT_EQ(linesOf(capture), (std::vector<std::string>{"bay_register: channel model.thread0.x.run already registered",
		"track_init: bay_register failed", "track_init: track name too long"}));
}

// The vector is indexed by the state's numeric value, so it needs an entry for each state the test
// walks through.
struct ModeCase {
	int mode;
	// The track's output in each state, by state value.
	std::vector<value> shown;
};

void PrintTo(const ModeCase &c, std::ostream *out)
{
	*out << "mode " << c.mode;
}

class EmuTrackModes : public EmuTrack, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(EmuTrackModes, OutputByThreadState)
{
	track t;
	ASSERT_EQ(track_init(&t, &b, TRACK_TYPE_TH, GetParam().mode, "x"), 0);
	ASSERT_EQ(track_connect_thread(&t, &state, &x), 0);
	// Running comes twice, so that the value must also come back after being hidden. In the active
	// mode the walk shows 5, 5, null, 5, 5, null; in the running mode 5, null, null, null, 5,
	// null.
	for (int s : {TH_ST_RUNNING, TH_ST_COOLING, TH_ST_PAUSED, TH_ST_WARMING, TH_ST_RUNNING, TH_ST_DEAD}) {
		setState(s);
		EXPECT_TRUE(value_is_equal(chan_read(track_get_output(&t)), GetParam().shown[s]))
			<< "state " << s << ": " << value_str(chan_read(track_get_output(&t)));
	}
	// While shown, a change of the channel reaches the output.
	setState(TH_ST_RUNNING);
	// All three modes show a running thread, so the 6 must arrive whatever the parameter is.
	ASSERT_EQ(chan_set(&x, i64(6)), 0);
	ASSERT_EQ(bay_propagate(&b), 0);
	EXPECT_TRUE(value_is_equal(chan_read(track_get_output(&t)), i64(6)));
}

// Equal to the 5 that SetUp stores in x.
const value five = value_int64(5);
// Test names may not contain a dot, so the name generator skips the first character of the suffix:
// .run becomes run.
INSTANTIATE_TEST_SUITE_P(Modes, EmuTrackModes, ::testing::Values(
	// Unknown, Running, Paused, Dead, Cooling, Warming.
	ModeCase{TRACK_TH_RUN, {null(), five, null(), null(), null(), null()}},
	ModeCase{TRACK_TH_ACT, {null(), five, null(), null(), five, five}},
	ModeCase{TRACK_TH_ANY, {five, five, five, five, five, five}}),
	[](const auto &info) { return std::string(track_suffix(info.param.mode) + 1); });

TEST_F(EmuTrack, ModeAnyIsTheChannelItself)
{
	track t;
	ASSERT_EQ(track_init(&t, &b, TRACK_TYPE_TH, TRACK_TH_ANY, "x"), 0);
	ASSERT_EQ(track_connect_thread(&t, &state, &x), 0);
	// The same pointer, not an equal copy: no mux stands between, and the state has no influence.
	// Readers must therefore go through track_get_output and not use the track's own channel.
	EXPECT_EQ(track_get_output(&t), &x);
}

TEST_F(EmuTrack, ConnectErrors)
{
	track wrong, cpuAct, twice;
	// Initialising accepts the unknown mode 7; the mode is checked when the track is connected.
	ASSERT_EQ(track_init(&wrong, &b, TRACK_TYPE_TH, 7, "wrong"), 0);
	EXPECT_EQ(track_connect_thread(&wrong, &state, &x), -1);
	ASSERT_EQ(track_init(&cpuAct, &b, TRACK_TYPE_TH, TRACK_TH_ACT, "cpu0.x"), 0);
	chan *inputs[] = {&x};
	EXPECT_EQ(track_connect_cpu(&cpuAct, &state, inputs, 1), -1);
	// The input must be registered in the bay.
	chan loose;
	chan_init(&loose, CHAN_SINGLE, "loose");
	// The track itself registers well under loose with its suffix. Only the input channel is
	// unknown to the bay, and that one failure accounts for the last five messages.
	ASSERT_EQ(track_init(&twice, &b, TRACK_TYPE_TH, TRACK_TH_RUN, "loose"), 0);
	EXPECT_EQ(track_connect_thread(&twice, &state, &loose), -1);
	EXPECT_EQ(linesOf(capture), (std::vector<std::string>{"track_th_input_chan: wrong mode",
		"track_connect_thread: track_th_input_chan failed", "track_connect_cpu: only TRACK_TH_RUN allowed",
		"bay_add_cb: cannot find channel loose in bay", "mux_set_input: bay_add_cb failed",
		"track_set_input: mux_add_input failed", "track_th_input_chan: track_add_input failed",
		"track_connect_thread: track_th_input_chan failed"}));
}

// The selectors are called directly, without propagation, so their return code and the chosen
// input can be checked apart. A null result with return code 0 means that nothing is shown, which
// is not an error.
TEST(EmuThreadSelectors, RefuseWhatIsNotAThreadState)
{
	MessageCapture capture;
	bay b;
	b.state = BAY_READY;
	chan s, o, i0, i1;
	makeChan(b, s, "s");
	makeChan(b, o, "o");
	makeChan(b, i0, "i0");
	makeChan(b, i1, "i1");
	mux one, two;
	ASSERT_EQ(mux_init(&one, &b, &s, &o, thread_select_active, 1), 0);
	ASSERT_EQ(mux_set_input(&one, 0, &i0), 0);
	chan o2;
	makeChan(b, o2, "o2");
	ASSERT_EQ(mux_init(&two, &b, &s, &o2, thread_select_running, 2), 0);

	// Starts as a real input, so a null after the call proves that the selector wrote it.
	mux_input *input = &one.inputs[0];
	EXPECT_EQ(thread_select_active(&one, value_null(), &input), 0);
	EXPECT_EQ(input, nullptr);
	// The state decides only whether the input is shown; it is not an index. Any state that counts
	// as active picks input 0, while the running selector below gives null for the same state.
	EXPECT_EQ(thread_select_active(&one, value_int64(TH_ST_WARMING), &input), 0);
	EXPECT_EQ(input, &one.inputs[0]);
	EXPECT_EQ(thread_select_running(&one, value_int64(TH_ST_WARMING), &input), 0);
	EXPECT_EQ(input, nullptr);
	EXPECT_EQ(thread_select_active(&one, value_double(1.0), &input), -1);
	// A thread selector serves a mux with exactly one input, so even a valid running state is
	// refused on the mux with two.
	EXPECT_EQ(thread_select_running(&two, value_int64(TH_ST_RUNNING), &input), -1);
	EXPECT_EQ(linesOf(capture), (std::vector<std::string>{"thread_select_active: expecting NULL or INT64 channel value",
		"thread_select_running: mux doesn't have one input but 2"}));
}

// ---- Chains within one event ----

// Two threads and two CPUs as the emulator wires them: each thread has a
// state channel and a channel x with a run track (thread view); each CPU
// has a running-thread channel and a track over the threads' run-track
// outputs (CPU view), a chain of two muxes.
class EmuTrackChain : public ::testing::TestWithParam<std::vector<int>> {
protected:
	MessageCapture capture;
	bay b;
	chan state[2], x[2], running[2];
	track threadRun[2], cpuRun[2];

	void SetUp() override
	{
		b.state = BAY_READY;
		for (int i = 0; i < 2; i++) {
			chan_init(&state[i], CHAN_SINGLE, "thread%d.state", i);
			chan_init(&x[i], CHAN_SINGLE, "thread%d.x", i);
			chan_init(&running[i], CHAN_SINGLE, "cpu%d.th_running", i);
			ASSERT_EQ(bay_register(&b, &state[i]), 0);
			ASSERT_EQ(bay_register(&b, &x[i]), 0);
			ASSERT_EQ(bay_register(&b, &running[i]), 0);
			ASSERT_EQ(track_init(&threadRun[i], &b, TRACK_TYPE_TH, TRACK_TH_RUN, "thread%d.x", i), 0);
			ASSERT_EQ(track_connect_thread(&threadRun[i], &state[i], &x[i]), 0);
		}
		// The position in this array is the thread's number, and a CPU's running channel holds
		// that number: running[0] = 0 picks the output of thread 0.
		chan *inputs[] = {track_get_output(&threadRun[0]), track_get_output(&threadRun[1])};
		for (int c = 0; c < 2; c++) {
			ASSERT_EQ(track_init(&cpuRun[c], &b, TRACK_TYPE_TH, TRACK_TH_RUN, "cpu%d.x", c), 0);
			// Both CPUs choose among the same two outputs, so a thread can move between them
			// without any rewiring.
			ASSERT_EQ(track_connect_cpu(&cpuRun[c], &running[c], inputs, 2), 0);
		}
		// Thread 0 runs on CPU 0 with x = 5; thread 1 is paused, x = 7.
		ASSERT_EQ(chan_set(&state[0], i64(TH_ST_RUNNING)), 0);
		ASSERT_EQ(chan_set(&x[0], i64(5)), 0);
		ASSERT_EQ(chan_set(&running[0], i64(0)), 0);
		ASSERT_EQ(chan_set(&state[1], i64(TH_ST_PAUSED)), 0);
		ASSERT_EQ(chan_set(&x[1], i64(7)), 0);
		// All the starting values settle in one event. running[1] was never set, so CPU 1 selects
		// nothing and shows null.
		ASSERT_EQ(bay_propagate(&b), 0);
		expectShown(0, i64(5));
		expectShown(1, null());
	}

	void expectShown(int c, value v)
	{
		value shown = chan_read(track_get_output(&cpuRun[c]));
		EXPECT_TRUE(value_is_equal(shown, v)) << "cpu" << c << " shows " << value_str(shown);
	}
};

// One event: thread 0 moves to CPU 1 and its x changes while thread 1
// resumes on CPU 0; the channels change in the order of the parameter.
TEST_P(EmuTrackChain, MigrationAndStateChangeInOneEvent)
{
	// The changes are stored as calls so that the parameter can order them. Afterwards CPU 0 names
	// thread 1, now running with 7, and CPU 1 names thread 0 with its new 6.
	std::vector<std::function<int()>> changes = {
		[&] { return chan_set(&running[0], i64(1)); },
		[&] { return chan_set(&running[1], i64(0)); },
		[&] { return chan_set(&state[1], i64(TH_ST_RUNNING)); },
		[&] { return chan_set(&x[0], i64(6)); },
	};
	// Nothing propagates until all four channels are set, so each order is still one event and
	// must end in the same view.
	for (int index : GetParam())
		ASSERT_EQ(changes[index](), 0);
	ASSERT_EQ(bay_propagate(&b), 0) << capture.text();
	expectShown(0, i64(7));
	expectShown(1, i64(6));

	// Then thread 0 pauses on CPU 1, which still names it: the CPU view
	// follows the thread view to null.
	ASSERT_EQ(chan_set(&state[0], i64(TH_ST_PAUSED)), 0);
	ASSERT_EQ(bay_propagate(&b), 0);
	expectShown(1, null());
	// CPU 0 reads the output of thread 1, so the pause of thread 0 must leave its 7 alone.
	expectShown(0, i64(7));
}

// Starts from the sorted order, since next_permutation returns false once it wraps round to it.
// The loop stores before it advances, so the first order is included, and all 24 orders come out
// once.
std::vector<std::vector<int>> everyOrder()
{
	std::vector<int> order = {0, 1, 2, 3};
	std::vector<std::vector<int>> orders;
	do
		orders.push_back(order);
	while (std::next_permutation(order.begin(), order.end()));
	return orders;
}

INSTANTIATE_TEST_SUITE_P(EveryOrder, EmuTrackChain, ::testing::ValuesIn(everyOrder()),
	[](const auto &info) {
		// The digits of the order form the name, for example 2031 for {2, 0, 3, 1}. Each index is
		// a single digit, so no two orders share a name.
		std::string name;
		for (int index : info.param)
			name += std::to_string(index);
		return name;
	});

} // namespace
