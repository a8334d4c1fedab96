// The breakdown's sort and the mux selectors, over channels in a bay.

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "emu/Breakdown.hpp"
#include "lumo/emu/OutputTestSupport.hpp"

using namespace lumoemu;

namespace {

class EmuBreakdown : public ::testing::Test {
protected:
	MessageCapture capture;
	bay b;
	// Emissions per channel name since the last take().
	std::map<std::string, int> emitted;

	void SetUp() override
	{
		b.state = BAY_READY;
	}

	static int count(chan *ch, void *arg)
	{
		(*static_cast<std::map<std::string, int> *>(arg))[ch->name]++;
		return 0;
	}

	void watch(chan *ch)
	{
		ASSERT_NE(bay_add_cb(&b, BAY_CB_EMIT, ch, count, &emitted, 1), nullptr);
	}

	std::map<std::string, int> take()
	{
		std::map<std::string, int> out;
		out.swap(emitted);
		return out;
	}
};

std::string text(const std::vector<value> &values)
{
	std::string out;
	for (const value &v : values)
		out += std::string(value_str(v)) + " ";
	return out;
}

std::string outputsOf(sort &s)
{
	std::vector<value> out;
	for (int64_t i = 0; i < s.n; i++)
		out.push_back(chan_read(&s.outputs[i]));
	return text(out);
}

TEST_F(EmuBreakdown, SortFollowsEachChange)
{
	chan in[2];
	makeChan(b, in[0], "in0");
	makeChan(b, in[1], "in1");
	sort s;
	ASSERT_EQ(sort_init(&s, &b, 2, "s"), 0);
	EXPECT_STREQ(s.outputs[1].name, "s.out1");
	ASSERT_EQ(sort_set_input(&s, 0, &in[0]), 0);
	ASSERT_EQ(sort_set_input(&s, 1, &in[1]), 0);
	watch(&s.outputs[0]);
	watch(&s.outputs[1]);

	struct Step {
		int input;
		value v;
		std::vector<value> outputs;
		std::map<std::string, int> emitted;
	};
	const Step steps[] = {
		// The first change sorts everything.
		{0, i64(5), {i64(0), i64(5)}, {{"s.out0", 1}, {"s.out1", 1}}},
		{1, i64(3), {i64(3), i64(5)}, {{"s.out0", 1}}},
		{1, i64(7), {i64(5), i64(7)}, {{"s.out0", 1}, {"s.out1", 1}}},
		// Null counts as 0 and sorts first.
		{0, null(), {i64(0), i64(7)}, {{"s.out0", 1}}},
		{1, i64(-4), {i64(-4), i64(0)}, {{"s.out0", 1}, {"s.out1", 1}}},
	};
	for (const Step &step : steps) {
		SCOPED_TRACE(step.input);
		ASSERT_EQ(chan_set(&in[step.input], step.v), 0);
		ASSERT_EQ(bay_propagate(&b), 0) << capture.text();
		EXPECT_EQ(outputsOf(s), text(step.outputs));
		EXPECT_EQ(take(), step.emitted);
	}

	// An input set to the number it had (a null after 0 included) leaves
	// the outputs alone.
	ASSERT_EQ(chan_set(&in[0], i64(0)), 0);
	ASSERT_EQ(bay_propagate(&b), 0);
	EXPECT_TRUE(take().empty());
}

TEST_F(EmuBreakdown, SortKeepsOrderWithDuplicatesAndManyInputs)
{
	constexpr int n = 6;
	chan in[n];
	sort s;
	ASSERT_EQ(sort_init(&s, &b, n, "s"), 0);
	for (int i = 0; i < n; i++) {
		makeChan(b, in[i], ("in" + std::to_string(i)).c_str());
		ASSERT_EQ(sort_set_input(&s, i, &in[i]), 0);
	}
	// A fixed walk of values with repeats; the outputs are always the
	// inputs in ascending order.
	const int64_t walk[][2] = {{0, 3}, {1, 3}, {2, 1}, {3, 3}, {1, 9}, {0, 1}, {4, 3}, {3, -2}, {5, 3}, {2, 3}, {1, 3}, {4, 0}};
	int64_t current[n] = {};
	for (const auto &w : walk) {
		current[w[0]] = w[1];
		ASSERT_EQ(chan_set(&in[w[0]], i64(w[1])), 0);
		ASSERT_EQ(bay_propagate(&b), 0);
		std::vector<int64_t> want(current, current + n);
		std::sort(want.begin(), want.end());
		for (int i = 0; i < n; i++)
			EXPECT_TRUE(value_is_equal(chan_read(&s.outputs[i]), i64(want[(size_t) i]))) << "output " << i;
	}
}

// A long random walk over many inputs, several of them changing in one
// propagation, against a reference that sorts everything on each change
// and sets every output that differs: the same outputs hold the same
// values and the same outputs are written.
TEST_F(EmuBreakdown, SortMatchesAFullSortOnEveryChange)
{
	constexpr int n = 16;
	chan in[n];
	sort s;
	ASSERT_EQ(sort_init(&s, &b, n, "s"), 0);
	for (int i = 0; i < n; i++) {
		makeChan(b, in[i], ("in" + std::to_string(i)).c_str());
		in[i].allow_dirty_write = 1;
		in[i].allow_duplicates = 1;
		ASSERT_EQ(sort_set_input(&s, i, &in[i]), 0);
		watch(&s.outputs[i]);
	}
	std::vector<int64_t> values(n, 0);
	std::vector<value> reference(n, null());
	uint32_t seed = 12345;
	auto next = [&seed](uint32_t bound) {
		seed = seed * 1103515245u + 12345u;
		return (seed >> 16) % bound;
	};
	for (int step = 0; step < 3000; step++) {
		SCOPED_TRACE(step);
		std::map<std::string, int> want;
		int changes = (int) next(3) + 1;
		// The sort sees each changed input once, with its last value, in
		// the order the inputs first changed.
		std::vector<int> order;
		std::map<int, int64_t> last;
		for (int c = 0; c < changes; c++) {
			int i = (int) next(n);
			// A few values, so that equal entries are common; 5 is null.
			int64_t v = (int64_t) next(9) - 3;
			ASSERT_EQ(chan_set(&in[i], v == 5 ? null() : i64(v)), 0);
			if (last.count(i) == 0)
				order.push_back(i);
			last[i] = v == 5 ? 0 : v;
		}
		for (int i : order) {
			if (last[i] == values[(size_t) i])
				continue;
			values[(size_t) i] = last[i];
			std::vector<int64_t> sorted = values;
			std::sort(sorted.begin(), sorted.end());
			// Null outputs before the first change differ from any number.
			for (int k = 0; k < n; k++) {
				if (value_is_equal(reference[(size_t) k], i64(sorted[(size_t) k])))
					continue;
				want["s.out" + std::to_string(k)] = 1;
				reference[(size_t) k] = i64(sorted[(size_t) k]);
			}
		}
		ASSERT_EQ(bay_propagate(&b), 0) << capture.text();
		EXPECT_EQ(outputsOf(s), text(reference));
		ASSERT_EQ(take(), want);
	}
}

TEST_F(EmuBreakdown, SortRefusesATakenInput)
{
	chan in;
	makeChan(b, in, "in");
	sort s;
	ASSERT_EQ(sort_init(&s, &b, 1, "s"), 0);
	ASSERT_EQ(sort_set_input(&s, 0, &in), 0);
	EXPECT_EQ(sort_set_input(&s, 0, &in), -1);
	EXPECT_EQ(linesOf(capture), std::vector<std::string>{"sort_set_input: input 0 already has a channel"});
}

TEST_F(EmuBreakdown, Selectors)
{
	chan subsystem, type, idle, out, tr;
	makeChan(b, subsystem, "ss");
	makeChan(b, type, "tt");
	makeChan(b, idle, "idle");
	makeChan(b, out, "out");
	makeChan(b, tr, "tr");
	subsystem.allow_duplicates = 1;
	type.allow_duplicates = 1;
	mux trm;
	ASSERT_EQ(mux_init(&trm, &b, &subsystem, &out, select_tr_kordo, 2), 0);
	ASSERT_EQ(mux_set_input(&trm, 0, &subsystem), 0);
	ASSERT_EQ(mux_set_input(&trm, 1, &type), 0);
	mux tri;
	ASSERT_EQ(mux_init(&tri, &b, &idle, &tr, select_idle, 2), 0);
	ASSERT_EQ(mux_set_input(&tri, 0, &out), 0);
	ASSERT_EQ(mux_set_input(&tri, 1, &idle), 0);

	auto chosen = [](mux &m, mux_input *in) { return in == nullptr ? -1 : (int) (in - &m.inputs[0]); };
	struct TrCase {
		const char *name;
		value ss;
		value tt;
		int input;
	};
	const TrCase trCases[] = {
		{"running body with a type shows the type", i64(1), i64(1234), 1},
		{"running body without a type shows the subsystem", i64(1), null(), 0},
		{"another subsystem shows the subsystem", i64(19), i64(1234), 0},
		{"nothing set chooses none", null(), null(), -1},
		{"a type alone chooses none", null(), i64(1234), -1},
	};
	for (const TrCase &c : trCases) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(chan_set(&subsystem, c.ss), 0);
		ASSERT_EQ(chan_set(&type, c.tt), 0);
		ASSERT_EQ(bay_propagate(&b), 0);
		mux_input *in = nullptr;
		ASSERT_EQ(select_tr_kordo(&trm, c.ss, &in), 0);
		EXPECT_EQ(chosen(trm, in), c.input);
	}

	struct IdleCase {
		value v;
		int input;
	};
	const IdleCase idleCases[] = {{i64(100), 0}, {i64(101), 1}, {i64(102), 1}, {null(), 1}};
	for (const IdleCase &c : idleCases) {
		mux_input *in = nullptr;
		ASSERT_EQ(select_idle(&tri, c.v, &in), 0);
		EXPECT_EQ(chosen(tri, in), c.input) << value_str(c.v);
	}

	mux_input *in = nullptr;
	ASSERT_EQ(select_mux0(&tri, i64(0), &in), 0);
	EXPECT_EQ(chosen(tri, in), 0);
	ASSERT_EQ(select_mux0(&tri, null(), &in), 0);
	EXPECT_EQ(chosen(tri, in), 1);
}

} // namespace
