// The bay: registration, callback lists, and the three phases of a
// propagation with their failures.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "OutputTestSupport.hpp"
#include "emu/Bay.hpp"

using namespace lumoemu;

namespace {

// Callbacks that record what they see ("<tag>:<channel>=<value>") and may
// act on other channels.
struct Recorded {
	// Points to the fixture's log, which all the callbacks share, so that one vector shows the
	// order in which they ran.
	std::vector<std::string> *log;
	std::string tag;
	// May be empty, in which case the callback just records and succeeds.
	std::function<int(chan *)> action;
};

int recordingCallback(chan *ch, void *arg)
{
	Recorded *r = static_cast<Recorded *>(arg);
	// Logged before the action runs, so a callback that fails still leaves its entry. The value is
	// read at the time of the call, which lets a test tell an early value from a later one.
	r->log->push_back(r->tag + ":" + ch->name + "=" + value_str(chan_read(ch)));
	return r->action ? r->action(ch) : 0;
}

class EmuBay : public ::testing::Test {
protected:
	MessageCapture capture;
	bay b;
	chan a, c, d;
	std::vector<std::string> log;
	// Callbacks live as long as the bay.
	std::vector<std::unique_ptr<Recorded>> records;

	void SetUp() override
	{
		// Channels refuse changes until the bay is in this state, as
		// ChangeBeforeTheBayIsReadyFails shows.
		b.state = BAY_READY;
		makeChan(b, a, "a");
		makeChan(b, c, "c");
		makeChan(b, d, "d");
	}

	// Returns the handle that bay_enable_cb and bay_disable_cb take; with enabled 0 the callback
	// is registered but does not run until it is enabled.
	bay_cb *add(int phase, chan &ch, const std::string &tag, std::function<int(chan *)> action = {}, int enabled = 1)
	{
		// The bay keeps a raw pointer to the record. Each one has its own allocation, so growth of
		// the vector does not move it.
		records.push_back(std::make_unique<Recorded>(Recorded{&log, tag, std::move(action)}));
		return bay_add_cb(&b, phase, &ch, recordingCallback, records.back().get(), enabled);
	}
};

TEST_F(EmuBay, RegistrationByName)
{
	chan other;
	chan_init(&other, CHAN_SINGLE, "a");
	EXPECT_EQ(bay_register(&b, &other), -1);
	// The refused registration has left the original entry in place.
	EXPECT_EQ(find_bay_chan(&b, "a")->ch, &a);
	EXPECT_EQ(find_bay_chan(&b, "missing"), nullptr);
	// A channel that only shares a registered name is not in the bay.
	EXPECT_EQ(bay_add_cb(&b, BAY_CB_DIRTY, &other, recordingCallback, nullptr, 1), nullptr);
	chan unregistered;
	chan_init(&unregistered, CHAN_SINGLE, "u");
	EXPECT_EQ(bay_add_cb(&b, BAY_CB_EMIT, &unregistered, recordingCallback, nullptr, 1), nullptr);
	EXPECT_EQ(linesOf(capture), (std::vector<std::string>{"bay_register: channel a already registered",
		"bay_add_cb: cannot find channel a in bay", "bay_add_cb: cannot find channel u in bay"}));
}

TEST_F(EmuBay, ThreePhasesInOrderThenClean)
{
	add(BAY_CB_DIRTY, a, "dirty");
	add(BAY_CB_EMIT, a, "emit");
	add(BAY_CB_EMIT, c, "emit");
	// c is set before a although its callback was added after a's, so the expected log can only
	// come from the order of the changes.
	ASSERT_EQ(chan_set(&c, i64(3)), 0);
	ASSERT_EQ(chan_set(&a, i64(1)), 0);
	ASSERT_EQ(bay_propagate(&b), 0);
	// The dirty list is in the order the channels changed.
	EXPECT_EQ(log, (std::vector<std::string>{"dirty:a={int64_t 1}", "emit:c={int64_t 3}", "emit:a={int64_t 1}"}));
	EXPECT_EQ(b.state, BAY_READY);
	EXPECT_EQ(a.is_dirty, 0);
	EXPECT_TRUE(value_is_equal(a.last_value, i64(1)));
	EXPECT_TRUE(value_is_equal(c.last_value, i64(3)));
	EXPECT_EQ(b.dirty_first, nullptr);

	// Nothing changed: nothing runs.
	log.clear();
	// The flush emptied the dirty list, so this call has no channel to visit.
	ASSERT_EQ(bay_propagate(&b), 0);
	EXPECT_TRUE(log.empty());
}

TEST_F(EmuBay, ChannelDirtiedInDirtyPhaseIsReachedInTheSameWalk)
{
	// a's dirty callback changes c, whose dirty callback changes d.
	add(BAY_CB_DIRTY, a, "dirty", [&](chan *) { return chan_set(&c, i64(2)); });
	add(BAY_CB_DIRTY, c, "dirty", [&](chan *) { return chan_set(&d, i64(3)); });
	add(BAY_CB_DIRTY, d, "dirty");
	add(BAY_CB_EMIT, d, "emit");
	// Only a is changed from outside. c and d join the dirty list while it is being walked, so one
	// propagation reaches all three, and d is emitted and flushed like any other dirty channel.
	ASSERT_EQ(chan_set(&a, i64(1)), 0);
	ASSERT_EQ(bay_propagate(&b), 0);
	EXPECT_EQ(log, (std::vector<std::string>{"dirty:a={int64_t 1}", "dirty:c={int64_t 2}", "dirty:d={int64_t 3}",
		"emit:d={int64_t 3}"}));
	EXPECT_TRUE(value_is_equal(d.last_value, i64(3)));
	EXPECT_EQ(d.is_dirty, 0);
}

TEST_F(EmuBay, DirtyCallbacksRunOncePerPropagation)
{
	// c is set again after the walk passed it: its emit callback sees the
	// new value, its dirty callback does not run again.
	c.allow_dirty_write = 1;
	add(BAY_CB_DIRTY, c, "dirty");
	add(BAY_CB_EMIT, c, "emit");
	add(BAY_CB_DIRTY, a, "dirty", [&](chan *) { return chan_set(&c, i64(20)); });
	// c has to change before a: the walk then logs c at 10 before a's callback sets it to 20. With
	// the two calls swapped, c's dirty callback would already see 20.
	ASSERT_EQ(chan_set(&c, i64(10)), 0);
	ASSERT_EQ(chan_set(&a, i64(1)), 0);
	ASSERT_EQ(bay_propagate(&b), 0);
	EXPECT_EQ(log, (std::vector<std::string>{"dirty:c={int64_t 10}", "dirty:a={int64_t 1}", "emit:c={int64_t 20}"}));
	EXPECT_TRUE(value_is_equal(c.last_value, i64(20)));
}

TEST_F(EmuBay, EnableDisableKeepEnablingOrder)
{
	bay_cb *first = add(BAY_CB_EMIT, a, "first");
	bay_cb *second = add(BAY_CB_EMIT, a, "second");
	bay_cb *later = add(BAY_CB_EMIT, a, "later", {}, 0);
	ASSERT_NE(later, nullptr);
	// Neither call changes anything: first is already enabled and later is already disabled, so
	// the count stays at 2.
	bay_enable_cb(first);
	bay_disable_cb(later);
	EXPECT_EQ(find_bay_chan(&b, "a")->ncallbacks[BAY_CB_EMIT], 2);
	// Re-enabled, a callback goes to the end.
	bay_disable_cb(first);
	// Disabling twice is harmless, and a single enable is enough to bring the callback back.
	bay_disable_cb(first);
	// Only second is still enabled here, so adding later and then first at the end gives second,
	// later, first.
	bay_enable_cb(later);
	bay_enable_cb(first);
	ASSERT_EQ(chan_set(&a, i64(1)), 0);
	ASSERT_EQ(bay_propagate(&b), 0);
	EXPECT_EQ(log, (std::vector<std::string>{"second:a={int64_t 1}", "later:a={int64_t 1}", "first:a={int64_t 1}"}));
	bay_disable_cb(second);
	bay_disable_cb(later);
	bay_disable_cb(first);
	// Removing the last enabled callback must clear the list head as well as the count.
	EXPECT_EQ(find_bay_chan(&b, "a")->first[BAY_CB_EMIT], nullptr);
	EXPECT_EQ(find_bay_chan(&b, "a")->ncallbacks[BAY_CB_EMIT], 0);
}

TEST_F(EmuBay, ChangeInEmitPhaseFails)
{
	// c is clean at this point, so setting it would add it to the dirty list, which the emit phase
	// refuses. The error returns through chan_set and the callback to bay_propagate, each level
	// adding its own message.
	add(BAY_CB_EMIT, a, "emit", [&](chan *) { return chan_set(&c, i64(2)); });
	ASSERT_EQ(chan_set(&a, i64(1)), 0);
	EXPECT_EQ(bay_propagate(&b), -1);
	EXPECT_EQ(linesOf(capture), (std::vector<std::string>{
		"cb_chan_is_dirty: cannot add dirty channel c in current bay state",
		"set_dirty: c: dirty callback failed",
		"chan_set: c: set_dirty failed",
		"propagate_chan: callback failed for a",
		"bay_propagate: propagate_chan failed"}));
	// Left as it failed.
	EXPECT_EQ(b.state, BAY_PROPAGATING_EMIT);
}

TEST_F(EmuBay, FailingDirtyCallbackStopsThePropagation)
{
	// A positive result counts as failure too; bay_propagate still reports it as -1.
	add(BAY_CB_DIRTY, a, "dirty", [](chan *) { return 1; });
	add(BAY_CB_EMIT, a, "emit");
	ASSERT_EQ(chan_set(&a, i64(1)), 0);
	EXPECT_EQ(bay_propagate(&b), -1);
	// The emit callback has no entry, because the failure ends the propagation before that phase
	// starts.
	EXPECT_EQ(log, std::vector<std::string>{"dirty:a={int64_t 1}"});
	EXPECT_EQ(linesOf(capture), (std::vector<std::string>{"propagate_chan: callback failed for a",
		"bay_propagate: propagate_chan failed"}));
	// Nothing is rolled back: the bay stays in the dirty phase and a remains dirty.
	EXPECT_EQ(b.state, BAY_PROPAGATING_DIRTY);
	EXPECT_EQ(a.is_dirty, 1);
}

TEST_F(EmuBay, FlushOfAChannelNoLongerDirtyFails)
{
	// An emit callback that commits its own channel behind the bay's back.
	add(BAY_CB_EMIT, a, "emit", [](chan *ch) { return chan_flush(ch); });
	ASSERT_EQ(chan_set(&a, i64(1)), 0);
	EXPECT_EQ(bay_propagate(&b), -1);
	// The callback's own flush succeeds and marks a clean, so the emit phase passes. The error
	// comes only when the bay flushes a itself in the third phase.
	EXPECT_EQ(linesOf(capture), (std::vector<std::string>{"chan_flush: a: channel is not dirty",
		"bay_propagate: chan_flush failed"}));
	EXPECT_EQ(b.state, BAY_FLUSHING);
}

TEST_F(EmuBay, ChangeBeforeTheBayIsReadyFails)
{
	// Not set to BAY_READY, unlike the fixture's bay. A channel can be registered in it, but not
	// changed.
	bay fresh;
	chan x;
	makeChan(fresh, x, "x");
	EXPECT_EQ(chan_set(&x, i64(1)), -1);
	EXPECT_EQ(linesOf(capture)[0], "cb_chan_is_dirty: cannot add dirty channel x in current bay state");
}

TEST_F(EmuBay, DebugLines)
{
	// Has to be on before makeChan, or the registration line would be missing.
	is_debug_enabled = 1;
	chan e;
	makeChan(b, e, "e");
	add(BAY_CB_EMIT, e, "emit");
	ASSERT_EQ(chan_set(&e, i64(1)), 0);
	ASSERT_EQ(bay_propagate(&b), 0);
	std::vector<std::string> lines = linesOf(capture, "DEBUG");
	// An ASSERT, because the checks below index up to lines[8].
	ASSERT_EQ(lines.size(), 9u) << capture.text();
	EXPECT_EQ(lines[0], "bay_register: registered e");
	EXPECT_EQ(lines[1], "chan_set: e: sets value to {int64_t 1}");
	EXPECT_EQ(lines[2], "set_dirty: e: calling dirty callback");
	EXPECT_EQ(lines[3], "cb_chan_is_dirty: adding dirty chan e");
	// No "calling" line follows for this phase, since e has only an emit callback.
	EXPECT_EQ(lines[4], "propagate_chan: - propagating channel 'e' phase dirty");
	EXPECT_EQ(lines[5], "bay_propagate: <> dirty phase complete");
	EXPECT_EQ(lines[6], "propagate_chan: - propagating channel 'e' phase emit");
	// Only the 24 characters of the fixed prefix are compared; the rest of the line is left open.
	EXPECT_EQ(lines[7].compare(0, 24, "propagate_chan: calling "), 0) << lines[7];
	EXPECT_EQ(lines[8], "bay_propagate: <> emit phase complete");
}

} // namespace
