// Task, body and task-type bookkeeping: the transition rules as sequences
// of operations, and the global type numbers.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "emu/Task.hpp"
#include "emu/Vsc.hpp"
#include "lumo/emu/OutputTestSupport.hpp"

using namespace lumoemu;

namespace {

// One step of a sequence. The defaults keep the table short: {'x', 1} executes body 1 of task 1 on
// stack 0, and {'x', 1, 2, 1} executes body 2 of task 1 on stack 1.
struct Op {
	// 'x' execute, 'p' pause, 'r' resume, 'e' end.
	char what;
	// Counts from 1 in the order of Case::flags. An id beyond the created tasks is allowed and
	// tests the handling of an absent task.
	uint32_t task;
	uint32_t body = 1;
	// Which of the two stacks.
	int stack = 0;
};

// What a body must look like after the last operation. The iteration is 0 during the first run and
// goes up when a dead body is executed again.
struct BodyState {
	uint32_t task;
	uint32_t body;
	int state;
	long iteration;
};

// A sequence and its outcome. Only the last operation may fail, so a rule that needs preparation
// gets its setup from the steps before it.
struct Case {
	const char *name;
	// Task i + 1 of type 1 with flags[i].
	std::vector<uint32_t> flags;
	// Every operation but the last must succeed.
	std::vector<Op> ops;
	// 0 or -1, as returned by the last operation.
	int lastResult;
	// The last operation's messages, innermost first, and every warning.
	std::vector<std::string> errors;
	// Collected over the whole sequence, not just the last step: when the nesting happens earlier,
	// its warning still belongs here.
	std::vector<std::string> warnings;
	// Lists only the bodies worth checking and may be empty. The rule linking state and stack is
	// checked for the other bodies as well.
	std::vector<BodyState> after;
};

int apply(body_stack *stacks, task_info &info, const Op &op)
{
	// Gives null for an id that was never created. It is passed on unchecked, because the
	// operations themselves must report "task is NULL".
	task *t = task_find(&info, op.task);
	body_stack *s = &stacks[op.stack];
	switch (op.what) {
	case 'x':
		return task_execute(s, t, op.body);
	case 'p':
		return task_pause(s, t, op.body);
	case 'r':
		return task_resume(s, t, op.body);
	// Stands for 'e'. Any other letter would end the body too, so a typing mistake in the table is
	// not noticed here.
	default:
		return task_end(s, t, op.body);
	}
}

// The body id comes first and the task id second: b12 is body 1 of task 2, not body 2 of task 1.
const std::string b11 = "body(id=1,taskid=1)";
const std::string b12 = "body(id=1,taskid=2)";

TEST(EmuTask, BodyTransitions)
{
	// Flags are best read by comparing rows: with 6 a dead body may run again and with 12 it may
	// not; with 12 a body may nest over a running one and with 4 it may not. A failed execute can
	// still leave changes. In the row that stays Created, body 1 runs and ends, task 2 starts, and
	// executing body 1 again raises its iteration to 1 before the nesting check refuses it.
	const Case cases[] = {
		{"parallel task takes two bodies", {1}, {{'x', 1, 1, 0}, {'x', 1, 2, 1}}, 0, {}, {},
			{{1, 1, BODY_ST_RUNNING, 0}, {1, 2, BODY_ST_RUNNING, 0}}},
		{"non-parallel task refuses a second body", {6}, {{'x', 1, 1, 0}, {'x', 1, 2, 1}}, -1,
			{"create_body: cannot create more than one body for non-parallel task 1", "task_execute: create_body failed"}, {},
			{{1, 1, BODY_ST_RUNNING, 0}}},
		{"resurrect runs the body again", {6}, {{'x', 1}, {'e', 1}, {'x', 1}}, 0, {}, {}, {{1, 1, BODY_ST_RUNNING, 1}}},
		{"without resurrect the body cannot run again", {12}, {{'x', 1}, {'e', 1}, {'x', 1}}, -1,
			{"body_execute: " + b11 + " is not allowed to run again", "task_execute: body_execute failed for task 1"}, {},
			{{1, 1, BODY_ST_DEAD, 0}}},
		{"pausing a body below the top", {12, 12}, {{'x', 1}, {'x', 2}, {'p', 1}}, -1,
			{"body_pause: " + b11 + " is not on top of the stack", "task_pause: body_pause failed for task 1"},
			{"deprecated nesting " + b12 + " over already running " + b11}, {{1, 1, BODY_ST_RUNNING, 0}}},
		{"nesting over a running body needs relaxed nesting", {4, 4}, {{'x', 1}, {'x', 2}}, -1,
			{"body_execute: cannot nest " + b12 + " over " + b11 + " which is already running",
				"task_execute: body_execute failed for task 2"},
			{},
			// The failed execute keeps the body it created.
			{{1, 1, BODY_ST_RUNNING, 0}, {2, 1, BODY_ST_CREATED, 0}}},
		{"relaxed nesting warns and nests", {12, 12}, {{'x', 1}, {'x', 2}, {'e', 2}}, 0, {},
			{"deprecated nesting " + b12 + " over already running " + b11},
			{{1, 1, BODY_ST_RUNNING, 0}, {2, 1, BODY_ST_DEAD, 0}}},
		{"nesting over a paused body needs nothing", {4, 4}, {{'x', 1}, {'p', 1}, {'x', 2}, {'e', 2}, {'r', 1}, {'e', 1}},
			0, {}, {}, {{1, 1, BODY_ST_DEAD, 0}, {2, 1, BODY_ST_DEAD, 0}}},
		{"a resurrected body that cannot nest stays Created", {6, 4}, {{'x', 1}, {'e', 1}, {'x', 2}, {'x', 1}}, -1,
			{"body_execute: cannot nest " + b11 + " over " + b12 + " which is already running",
				"task_execute: body_execute failed for task 1"},
			{}, {{1, 1, BODY_ST_CREATED, 1}}},
		{"executing a paused body", {4}, {{'x', 1}, {'p', 1}, {'x', 1}}, -1,
			{"body_execute: refusing to run " + b11 + " in Paused state, needs to resume intead",
				"task_execute: body_execute failed for task 1"},
			{}, {{1, 1, BODY_ST_PAUSED, 0}}},
		{"executing a running body", {4}, {{'x', 1}, {'x', 1, 1, 1}}, -1,
			{"body_execute: " + b11 + " state must be Created but is Running", "task_execute: body_execute failed for task 1"},
			{}, {}},
		{"pause without permission", {2}, {{'x', 1}, {'p', 1}}, -1,
			{"body_pause: " + b11 + " is not allowed to pause", "task_pause: body_pause failed for task 1"}, {}, {}},
		{"pause of a body on another stack", {4}, {{'x', 1}, {'p', 1, 1, 1}}, -1,
			{"body_pause: " + b11 + " has another stack", "task_pause: body_pause failed for task 1"}, {}, {}},
		{"resume of a running body", {4}, {{'x', 1}, {'r', 1}}, -1,
			{"body_resume: " + b11 + " state must be Paused but is Running", "task_resume: body_resume failed for task 1"},
			{}, {}},
		{"end of a paused body", {4}, {{'x', 1}, {'p', 1}, {'e', 1}}, -1,
			{"body_end: " + b11 + " state must be Running but is Paused", "task_end: body_end failed for task 1"}, {},
			{{1, 1, BODY_ST_PAUSED, 0}}},
		{"end of a dead body", {4}, {{'x', 1}, {'e', 1}, {'e', 1}}, -1,
			{"body_end: " + b11 + " state must be Running but is Dead", "task_end: body_end failed for task 1"}, {}, {}},
		{"a body id the task does not have", {4}, {{'x', 1}, {'e', 1, 2}}, -1,
			{"task_end: cannot find body with id 2 in task 1"}, {}, {}},
		{"an absent task", {4}, {{'p', 9}}, -1, {"task_pause: task is NULL"}, {}, {}},
		{"an absent task to execute", {4}, {{'x', 9}}, -1, {"task_execute: task is NULL"}, {}, {}},
	};
	// Every case gets its own tasks, stacks and capture, so nothing carries over from one row to
	// the next.
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		MessageCapture capture;
		task_info info;
		// The type must exist before its tasks, since task_create refuses an unknown type id.
		ASSERT_EQ(task_type_create(&info, 1, "t"), 0);
		for (size_t i = 0; i < c.flags.size(); i++)
			ASSERT_EQ(task_create(&info, 1, (uint32_t) i + 1, c.flags[i]), 0);
		body_stack stacks[2];
		// Runs all operations except the last. Writing i + 1 < size() avoids subtracting from an
		// unsigned size.
		for (size_t i = 0; i + 1 < c.ops.size(); i++)
			ASSERT_EQ(apply(stacks, info, c.ops[i]), 0) << "operation " << i << "\n" << capture.text();
		// Ensures that the errors compared below come from the last operation alone.
		EXPECT_TRUE(linesOf(capture).empty()) << capture.text();
		EXPECT_EQ(apply(stacks, info, c.ops.back()), c.lastResult);
		EXPECT_EQ(linesOf(capture), c.errors);
		EXPECT_EQ(linesOf(capture, "WARN"), c.warnings);
		for (const BodyState &want : c.after) {
			task *t = task_find(&info, want.task);
			ASSERT_NE(t, nullptr);
			body *b = body_find(t, want.body);
			// Fatal, because the next lines read through the pointer. It also proves that a failed
			// execute keeps the body it created.
			ASSERT_NE(b, nullptr) << "task " << want.task << " body " << want.body;
			EXPECT_EQ(b->state, want.state) << "task " << want.task << " body " << want.body;
			EXPECT_EQ(b->iteration, want.iteration) << "task " << want.task << " body " << want.body;
		}
		// A body is on a stack exactly while it runs or is paused.
		for (size_t i = 0; i < info.tasks.size(); i++) {
			// Walks all bodies and not just those listed in the case, so a body left on a stack by
			// a failed operation is caught even in rows with an empty list.
			for (const body *b : task_bodies(info.tasks.at(i))) {
				bool live = b->state == BODY_ST_RUNNING || b->state == BODY_ST_PAUSED;
				EXPECT_EQ(b->stack != nullptr, live) << body_name(b).text;
			}
		}
	}
}

TEST(EmuTask, TypeAndTaskCreationErrors)
{
	MessageCapture capture;
	task_info info;
	ASSERT_EQ(task_type_create(&info, 3, "a"), 0);
	// The id alone decides: a different label does not make it a new type.
	EXPECT_EQ(task_type_create(&info, 3, "b"), -1);
	// Zero is invalid for a type, whereas a task may have the id 0, as the "powers of two apart"
	// pattern below relies on.
	EXPECT_EQ(task_type_create(&info, 0, "c"), -1);
	// The runtime writes up to 1019 characters; 1023 is the most kept.
	EXPECT_EQ(task_type_create(&info, 4, std::string(1023, 'l').c_str()), 0);
	EXPECT_EQ(task_type_create(&info, 5, std::string(1024, 'l').c_str()), -1);
	EXPECT_EQ(task_create(&info, 3, 10, 12), 0);
	EXPECT_EQ(task_create(&info, 3, 10, 12), -1);
	EXPECT_EQ(task_create(&info, 7, 11, 12), -1);
	// One line for each refused call, in call order; the successful calls in between print
	// nothing.
	EXPECT_EQ(linesOf(capture), (std::vector<std::string>{
		"task_type_create: a task type with id 3 already exists",
		"task_type_create: invalid task type id 0",
		"task_type_create: task type 5 label too long",
		"task_create: task_id 10 already exists",
		"task_create: unknown type id 7",
	}));
	// The longest permitted label is kept whole, and the refused types and tasks below leave no
	// entry behind.
	EXPECT_EQ(task_type_find(&info, 4)->label.size(), 1023u);
	EXPECT_EQ(task_type_find(&info, 5), nullptr);
	EXPECT_EQ(task_find(&info, 11), nullptr);
	// Creating a task creates no body; the first execute does that.
	EXPECT_EQ(task_find(&info, 10)->nbodies, 0u);
}

// Tasks live in chunks and are found through an open hash table that
// grows: across several chunks and growths, under id patterns that share
// low bits or high bits, every task keeps its id, its type and its place,
// and ids never created stay absent.
TEST(EmuTask, ManyTasksFoundAtTheirPlaces)
{
	// The ids are first + i * stride in 32-bit arithmetic, which wraps. A stride of UINT32_MAX
	// therefore acts as -1 and gives 4294967295, 4294967294 and so on. The stride of 64 gives 7,
	// 71, 135, which share their low six bits.
	const struct {
		const char *name;
		uint32_t first;
		uint32_t stride;
	} patterns[] = {
		{"dense", 1, 1},
		{"one id per 64", 7, 64},
		{"powers of two apart", 0, 1u << 16},
		{"from the top down", UINT32_MAX, UINT32_MAX},
	};
	for (const auto &p : patterns) {
		SCOPED_TRACE(p.name);
		MessageCapture capture;
		task_info info;
		ASSERT_EQ(task_type_create(&info, 1, "one"), 0);
		ASSERT_EQ(task_type_create(&info, 2, "two"), 0);
		const uint32_t count = 5000;
		std::vector<task *> created;
		for (uint32_t i = 0; i < count; i++) {
			uint32_t id = p.first + i * p.stride;
			ASSERT_EQ(task_create(&info, i % 2 + 1, id, 12), 0) << capture.text();
			// Remembers the address right after creation, to be compared once all later growth has
			// happened.
			created.push_back(task_find(&info, id));
			ASSERT_NE(created.back(), nullptr);
		}
		ASSERT_EQ(info.tasks.size(), count);
		// A second pass after the last creation, since a task could be found at first and lost or
		// moved by a later growth.
		for (uint32_t i = 0; i < count; i++) {
			uint32_t id = p.first + i * p.stride;
			task *t = task_find(&info, id);
			ASSERT_EQ(t, created[i]) << "task " << id << " moved";
			EXPECT_EQ(t->id, id);
			EXPECT_EQ(t->type->id, i % 2 + 1);
			EXPECT_EQ(info.tasks.at(i), t);
			// Between two created ids, or past the last, nothing.
			if (p.stride > 1) {
				// With stride 64 this looks for 7 + 32 = 39, halfway to the next id. Counting
				// down, the sum wraps: 4294967295 + 2147483647 gives 2147483646, far below the
				// created ids. The dense pattern is left out because 1 / 2 is 0 and would find the
				// task itself.
				EXPECT_EQ(task_find(&info, id + p.stride / 2), nullptr) << id + p.stride / 2;
			}
		}
		EXPECT_EQ(task_find(&info, p.first + count * p.stride), nullptr);
		// Duplicates must still be detected after the table has grown, here for the oldest id.
		EXPECT_EQ(task_create(&info, 1, p.first, 12), -1);
		EXPECT_EQ(linesOf(capture), (std::vector<std::string>{"task_create: task_id " + std::to_string(p.first) + " already exists"}));
	}
}

// Golden numbers, computed once with uthash's HASH_JEN over the label's
// bytes: h, then (h + 666) mod 2^31, plus 1000 below 1000.
constexpr uint32_t gidOfMain = 1423278814;       // h = 3570761796
// For this label, 2512906848 + 666 = 2512907514, and subtracting 2^31 leaves 365423866. The
// remainder is always below 2^31, so the casts to int further down lose nothing.
constexpr uint32_t gidOfUnlabeled7 = 365423866;  // "(unlabeled task type 7)", h = 2512906848
// Found by search over "t<n>": h = 4294966680, (h + 666) mod 2^31 = 50.
const char *const lowLabel = "t1628799";
// The remainder 50 lies below 1000 and is therefore raised by 1000. This is the one label here
// that exercises that step.
constexpr uint32_t gidOfLowLabel = 1050;

TEST(EmuTask, GlobalTypeNumbers)
{
	// Two separate sets of tasks, standing for two processes whose type ids are unrelated.
	task_info first;
	task_info second;
	ASSERT_EQ(task_type_create(&first, 1, "main"), 0);
	ASSERT_EQ(task_type_create(&second, 42, "main"), 0);
	// The number depends on the label only: ids 1 and 42 in different sets get the same one, which
	// lets equal types be matched across processes.
	EXPECT_EQ(task_type_find(&first, 1)->gid, gidOfMain);
	EXPECT_EQ(task_type_find(&second, 42)->gid, gidOfMain);

	ASSERT_EQ(task_type_create(&first, 7, ""), 0);
	EXPECT_EQ(task_type_find(&first, 7)->label, "(unlabeled task type 7)");
	// The number is computed from the generated label, not from the text passed in. Since that
	// label contains the id, types 7 and 8 without a label would not share one text.
	EXPECT_EQ(task_type_find(&first, 7)->gid, gidOfUnlabeled7);

	ASSERT_EQ(task_type_create(&first, 8, lowLabel), 0);
	EXPECT_EQ(task_type_find(&first, 8)->gid, gidOfLowLabel);
}

TEST(EmuTask, VisualiserValuesOfTypes)
{
	TempDir dir;
	vsc conf;
	ASSERT_EQ(vsc_open(&conf, dir.path().c_str(), "t"), 0);
	vsc_type *type = vsc_add_type(&conf, 36, "types");
	ASSERT_NE(type, nullptr);

	// Equal labels in two processes give one value.
	task_info first;
	task_info second;
	ASSERT_EQ(task_type_create(&first, 1, "main"), 0);
	ASSERT_EQ(task_type_create(&first, 2, "two\nlines"), 0);
	ASSERT_EQ(task_type_create(&second, 5, "main"), 0);
	ASSERT_EQ(task_type_create(&second, 6, "two\nlines"), 0);
	// Starts after the setup, so the list compared at the end holds only what
	// task_create_vsc_types and vsc_add_value print.
	MessageCapture capture;
	ASSERT_EQ(task_create_vsc_types(type, &first), 0);
	// The second process brings the same two labels, one of them with a line break. Both must be
	// recognised as already present and accepted without adding a value.
	ASSERT_EQ(task_create_vsc_types(type, &second), 0);
	// Four types with two distinct labels give two values.
	EXPECT_EQ(type->values.size(), 2u);
	EXPECT_EQ(vsc_find_value(type, (int) gidOfMain)->label, "main");

	// Another label with a number already present is a collision.
	ASSERT_NE(vsc_add_value(type, (int) gidOfLowLabel, "other"), nullptr);
	// Its single type hashes to 1050, the number that "other" has just taken. Equal numbers are
	// fine only when the labels are equal as well.
	task_info third;
	ASSERT_EQ(task_type_create(&third, 1, lowLabel), 0);
	EXPECT_EQ(task_create_vsc_types(type, &third), -1);
	// The collision is reported first with both labels. Adding the value is still attempted and
	// refused because the number is in use, and that makes the whole call fail.
	EXPECT_EQ(linesOf(capture), (std::vector<std::string>{
		std::string("task_create_vsc_types: collision occurred in task type labels: other and ") + lowLabel,
		"vsc_add_value: VSC value 1050 already in type 36",
		"task_create_vsc_types: vsc_add_value failed",
	}));
	// The failed addition leaves the configuration usable, so closing it must still succeed.
	EXPECT_EQ(vsc_close(&conf), 0);
}

} // namespace
