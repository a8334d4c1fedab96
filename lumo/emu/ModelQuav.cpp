// The quav model 'V': the task bodies, task types, application id, API and
// scheduler subsystems and idle states of the lightweight tasking library
// quav, per thread and per CPU; its per-thread hardware counters as event
// types 200 + i with a window file each; and with -b, when every thread
// says it can, the per-CPU breakdown "quav-breakdown".

#include <cinttypes>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Breakdown.hpp"
#include "Cfg.hpp"
#include "CpuThread.hpp"
#include "DebugMessage.hpp"
#include "Emu.hpp"
#include "Messages.hpp"
#include "Metadata.hpp"
#include "ModelCommon.hpp"
#include "Models.hpp"
#include "Task.hpp"

namespace lumoemu {

namespace {

// These indexes are the shared key of the parallel arrays below (names, stack and duplicate flags,
// event types, prefixes, labels, tracking modes) and of the ch and tracks arrays of each record. A
// new channel goes before CH_MAX and needs an entry at the same position in every one of those
// arrays.
enum {
	CH_BODYID = 0,
	CH_TASKID = 1,
	CH_TYPE = 2,
	CH_APPID = 3,
	CH_SUBSYSTEM = 4,
	CH_RANK = 5,
	CH_IDLE = 6,
	CH_MAX = 7,
};

// The values below are also keys of the label tables: 2 and 11 stand in subsystem_labels, 100 and
// 101 in idle_labels. Changing one side alone leaves a state without its name in the trace.
constexpr int64_t ST_UNKNOWN_SUBSYSTEM = 2;
constexpr int64_t ST_TASK_BODY = 11;
constexpr int64_t ST_PROGRESSING = 100;
constexpr int64_t ST_RESTING = 101;

constexpr int breakdownType = 17;
// Counter i is written as event type 200 + i. Because indexes stay below maxHwc, the counters
// occupy types 200 to 299 and cannot meet the types 10 to 17 used by the channels and the
// breakdown.
constexpr int hwcTypeBase = 200;
// Indexes of counters lie below this.
constexpr size_t maxHwc = 100;
// The longest path of a window file.
constexpr size_t maxCfgPath = 4096;

const char *const chan_name[CH_MAX] = {"bodyid", "taskid", "task_type", "appid", "subsystem", "rank", "idle"};
// The subsystem is the one channel kept as a stack: regions nest, so leaving one must bring back
// the region around it. The others hold a single value that is overwritten.
const int chan_stack[CH_MAX] = {0, 0, 0, 0, 1, 0, 0};
// A 1 lets a channel be set to the value it already holds. Starting a task inside another of the
// same type needs this, since the type, the app id and the rank are then written again unchanged.
const int chan_dup[CH_MAX] = {1, 0, 1, 1, 1, 1, 0};
const int vsq_type[CH_MAX] = {15, 10, 11, 12, 13, 14, 16};
const char *const vsc_prefix[CH_MAX] = {
	"Quav task body ID",
	"Quav task ID",
	"Quav task type",
	"Quav task AppID",
	"Quav subsystem",
	"Quav task MPI rank",
	"Quav idle state",
};
const int vst_flags[CH_MAX] = {
	VST_SKIPDUPNULL, VST_SKIPDUPNULL, VST_SKIPDUPNULL, VST_SKIPDUPNULL, VST_SKIPDUPNULL, VST_SKIPDUPNULL, VST_SKIPDUPNULL};

// The keys are the values pushed by subsystem_rows, with two from elsewhere: 11 is pushed by
// update_task_state when a body starts, and 2 is handed to the breakdown by connect_cpu. The null
// label ends the list, so new entries go before it.
const vsc_label subsystem_labels[] = {
	{2, "Unknown subsystem"},
	{6, "Scheduler: Hungry"},
	{7, "Scheduler: Serving"},
	{8, "Scheduler: Submitting"},
	{9, "Memory: Allocating"},
	{10, "Memory: Freeing"},
	{11, "Task: In body"},
	{12, "API: Create"},
	{13, "API: Destroy"},
	{14, "API: Submit"},
	{15, "API: Pause"},
	{16, "API: Yield"},
	{17, "API: Waitfor"},
	{18, "API: Scheduling point"},
	{19, "API: Attach"},
	{20, "API: Detach"},
	{21, "API: Mutex lock"},
	{22, "API: Mutex trylock"},
	{23, "API: Mutex unlock"},
	{24, "API: Barrier wait"},
	{25, "API: Cond wait"},
	{26, "API: Cond signal"},
	{27, "API: Cond broadcast"},
	{28, "Thread: Worker"},
	{29, "Thread: Delegate"},
	{31, "EV Scheduler: Send task"},
	{30, "EV Scheduler: Recv task"},
	{32, "EV Scheduler: Self-assign task"},
	{0, nullptr},
};
const vsc_label idle_labels[] = {{100, "Progressing"}, {101, "Resting"}, {102, "Absorbing noise"}, {0, nullptr}};
const vsc_label *const vsc_labels[CH_MAX] = {nullptr, nullptr, nullptr, nullptr, subsystem_labels, nullptr, idle_labels};

// On a thread's row the subsystem is followed while the thread is active, the other channels just
// while it is running. The CPU rows below follow the running thread for all channels.
const int th_track[CH_MAX] = {
	TRACK_TH_RUN, TRACK_TH_RUN, TRACK_TH_RUN, TRACK_TH_RUN, TRACK_TH_ACT, TRACK_TH_RUN, TRACK_TH_RUN};
const int cpu_track[CH_MAX] = {
	TRACK_TH_RUN, TRACK_TH_RUN, TRACK_TH_RUN, TRACK_TH_RUN, TRACK_TH_RUN, TRACK_TH_RUN, TRACK_TH_RUN};

const vsq_spec quav_vsq = {vsq_type, vsc_prefix, vst_flags, vsc_labels};
const model_chan_spec chan_spec = {CH_MAX, "quav", chan_name, chan_stack, chan_dup, &quav_vsq, th_track, cpu_track};

// ---- The subsystem table ----

struct subsystem_row {
	// The category and value are the second and third letters of the event code, whose first
	// letter is the model 'V'.
	char category;
	char value;
	int32_t chan;
	int32_t action;
	// A pop carries the same number as the push it closes, so the channel can be told which region
	// is being left, not merely that one is.
	int32_t value_set;
};

// A pair of rows opens and closes one region: "VAr" pushes 12 (API: Create) and "VAR" pops 12.
// Idle states have no closing event, so the 'P' rows set their channel and each replaces the last.
// Ignored events still need a row, because process_ev reports a code without one as unknown.
constexpr subsystem_row subsystem_rows[] = {
	{'S', 'r', 0, ACT_IGNORE, 0},
	{'S', 's', 0, ACT_IGNORE, 0},
	{'S', '@', 0, ACT_IGNORE, 0},
	{'S', 'h', CH_SUBSYSTEM, ACT_PUSH, 6},
	{'S', 'f', CH_SUBSYSTEM, ACT_POP, 6},
	{'S', '[', CH_SUBSYSTEM, ACT_PUSH, 7},
	{'S', ']', CH_SUBSYSTEM, ACT_POP, 7},
	// Non-blocking serving: here the upper-case letter enters.
	{'S', 'N', CH_SUBSYSTEM, ACT_PUSH, 7},
	{'S', 'n', CH_SUBSYSTEM, ACT_POP, 7},
	{'U', '[', CH_SUBSYSTEM, ACT_PUSH, 8},
	{'U', ']', CH_SUBSYSTEM, ACT_POP, 8},
	{'M', 'a', CH_SUBSYSTEM, ACT_PUSH, 9},
	{'M', 'A', CH_SUBSYSTEM, ACT_POP, 9},
	{'M', 'f', CH_SUBSYSTEM, ACT_PUSH, 10},
	{'M', 'F', CH_SUBSYSTEM, ACT_POP, 10},
	{'A', 'r', CH_SUBSYSTEM, ACT_PUSH, 12},
	{'A', 'R', CH_SUBSYSTEM, ACT_POP, 12},
	{'A', 'd', CH_SUBSYSTEM, ACT_PUSH, 13},
	{'A', 'D', CH_SUBSYSTEM, ACT_POP, 13},
	{'A', 's', CH_SUBSYSTEM, ACT_PUSH, 14},
	{'A', 'S', CH_SUBSYSTEM, ACT_POP, 14},
	{'A', 'p', CH_SUBSYSTEM, ACT_PUSH, 15},
	{'A', 'P', CH_SUBSYSTEM, ACT_POP, 15},
	{'A', 'y', CH_SUBSYSTEM, ACT_PUSH, 16},
	{'A', 'Y', CH_SUBSYSTEM, ACT_POP, 16},
	{'A', 'w', CH_SUBSYSTEM, ACT_PUSH, 17},
	{'A', 'W', CH_SUBSYSTEM, ACT_POP, 17},
	{'A', 'c', CH_SUBSYSTEM, ACT_PUSH, 18},
	{'A', 'C', CH_SUBSYSTEM, ACT_POP, 18},
	{'A', 'a', CH_SUBSYSTEM, ACT_PUSH, 19},
	{'A', 'A', CH_SUBSYSTEM, ACT_POP, 19},
	{'A', 'e', CH_SUBSYSTEM, ACT_PUSH, 20},
	{'A', 'E', CH_SUBSYSTEM, ACT_POP, 20},
	{'A', 'l', CH_SUBSYSTEM, ACT_PUSH, 21},
	{'A', 'L', CH_SUBSYSTEM, ACT_POP, 21},
	{'A', 't', CH_SUBSYSTEM, ACT_PUSH, 22},
	{'A', 'T', CH_SUBSYSTEM, ACT_POP, 22},
	{'A', 'u', CH_SUBSYSTEM, ACT_PUSH, 23},
	{'A', 'U', CH_SUBSYSTEM, ACT_POP, 23},
	{'A', 'b', CH_SUBSYSTEM, ACT_PUSH, 24},
	{'A', 'B', CH_SUBSYSTEM, ACT_POP, 24},
	{'A', 'o', CH_SUBSYSTEM, ACT_PUSH, 25},
	{'A', 'O', CH_SUBSYSTEM, ACT_POP, 25},
	{'A', 'g', CH_SUBSYSTEM, ACT_PUSH, 26},
	{'A', 'G', CH_SUBSYSTEM, ACT_POP, 26},
	{'A', 'k', CH_SUBSYSTEM, ACT_PUSH, 27},
	{'A', 'K', CH_SUBSYSTEM, ACT_POP, 27},
	{'H', 'a', 0, ACT_IGNORE, 0},
	{'H', 'A', 0, ACT_IGNORE, 0},
	{'H', 'w', CH_SUBSYSTEM, ACT_PUSH, 28},
	{'H', 'W', CH_SUBSYSTEM, ACT_POP, 28},
	{'H', 'd', CH_SUBSYSTEM, ACT_PUSH, 29},
	{'H', 'D', CH_SUBSYSTEM, ACT_POP, 29},
	{'P', 'p', CH_IDLE, ACT_SET, 100},
	{'P', 'r', CH_IDLE, ACT_SET, 101},
	{'P', 'a', CH_IDLE, ACT_SET, 102},
};

// Expands the rows at compile time into a table indexed directly by the two letters, so that an
// event costs one lookup rather than a search. Pairs without a row keep action 0, which process_ev
// relies on to detect unknown events.
struct subsystem_table {
	subsystem_entry entry[256][256] = {};

	constexpr subsystem_table()
	{
		// The casts keep a letter of 128 or above from becoming a negative index where char is
		// signed. If two rows had the same pair of letters, the later one would win.
		for (const subsystem_row &r : subsystem_rows)
			entry[(unsigned char) r.category][(unsigned char) r.value] = {r.chan, r.action, r.value_set};
	}
};

constexpr subsystem_table subsystems;

// ---- Records ----

struct quav_thread : model_thread {
	// The task bodies nested on this thread. The top one is what the thread executes, unless it is
	// paused.
	body_stack stack;
	// One per counter.
	std::unique_ptr<chan[]> hwc;
	std::unique_ptr<track[]> hwcTracks;
};

struct quav_cpu : model_cpu {
	// The two muxes and two channels serve the breakdown alone: breakdown_create sets up the
	// channels for physical CPUs, then connect_cpu wires them and sends trich to the breakdown
	// output.
	mux tr;
	mux tri;
	chan trch;
	chan trich;
	std::unique_ptr<track[]> hwcTracks;
};

// Everything the model keeps for a replay outside the thread and CPU records. model_quav_create
// builds it, and the connect, event and finish steps read and update it.
struct quav_emu {
	// One entry per process, found by the process's gindex. Task and type ids are therefore looked
	// up within their own process, and two processes may use the same id.
	std::vector<std::unique_ptr<task_info>> infos;
	int breakdownEnabled = 0;
	vsq *breakdown = nullptr;
	int64_t rows = 0;
	sort breakdownSort;
	// The counters: equal in number on every thread.
	size_t nhwc = 0;
	// Position i names counter i. An empty string means that no thread has named it yet, which
	// works as a marker because scan_thread refuses empty names.
	std::vector<std::string> hwcNames;
	// Scratch space for the values of the latest counter event. It is shared by all threads, so it
	// holds good just while pre_hwc handles that event.
	std::vector<int64_t> hwcLast;
};

const model_thread_spec th_spec = {make_model_thread<quav_thread>, &chan_spec, &model_quav};
const model_cpu_spec cpu_spec = {make_model_cpu<quav_cpu>, &chan_spec, &model_quav};

// There is one instance for the process, so one replay at a time. It is null until
// model_quav_create has run, and the functions that use it do not test for that.
std::unique_ptr<quav_emu> state;

quav_thread *quav_th(thread *th)
{
	return thread_model<quav_thread>(th, 'V');
}

quav_cpu *quav_c(cpu *c)
{
	return cpu_model<quav_cpu>(c, 'V');
}

task_info *info_of(proc *p)
{
	return state->infos[(size_t) p->gindex].get();
}

// Copies the bytes instead of casting the pointer, since the offset need not be aligned for a
// uint32_t. Callers must first check that the payload holds offset + 4 bytes.
uint32_t payload_u32(const emu_ev *ev, size_t offset)
{
	uint32_t v;
	memcpy(&v, ev->payload + offset, sizeof(v));
	return v;
}

// "loom.<loom>/proc.<pid>/thread.<tid>", naming a thread in messages.
std::string thread_path(const thread *th)
{
	return "loom." + th->owner->owner->name + "/" + th->owner->name + "/" + th->name;
}

// ---- Events ----

int simple(emu *e)
{
	const subsystem_entry &entry = subsystems.entry[(unsigned char) e->ev->mcv[1]][(unsigned char) e->ev->mcv[2]];
	return model_simple(quav_th(e->th)->ch.get(), chan_name, entry, "unknown Quav subsystem event");
}

int pre_type(emu *e)
{
	return model_pre_type(e, info_of(e->pr));
}

// Publishes the body that now runs on the thread. The app id check is skipped for switches between
// nested bodies: there a body of the same process was already running, and it came in through a
// checked 'x' or 'r'.
int set_channels(emu *e, const char *reporter, body *b, bool checkApp)
{
	chan *ch = quav_th(e->th)->ch.get();
	task *t = b->owner;
	int rank = e->pr->rank;
	if (checkApp && e->pr->appid < 1) {
		error(reporter, "app id must be positive");
		return -1;
	}
	const struct {
		int index;
		int64_t value;
	} sets[] = {{CH_BODYID, b->id}, {CH_TASKID, t->id}, {CH_TYPE, t->type->gid}, {CH_APPID, e->pr->appid}};
	for (const auto &s : sets) {
		if (chan_set(&ch[s.index], value_int64(s.value)) != 0) {
			error(reporter, "chan_set %s failed", chan_name[s.index]);
			return -1;
		}
	}
	// The rank is stored plus one, so rank 0 appears as 1 and a stored 0 never stands for a rank.
	// A negative rank means the process has none, and the channel is left alone here as well as
	// when a body ends.
	if (rank >= 0 && chan_set(&ch[CH_RANK], value_int64(rank + 1)) != 0) {
		error(reporter, "chan_set rank failed");
		return -1;
	}
	return 0;
}

// Brings the task channels in line with a transition already made on the body stack. Lower-case
// letters are the plain events; 'X' is a start on top of a running body and 'E' an end that
// uncovers one. For 'x' and 'r', next must not be null.
int update_task_channels(emu *e, char tr, body *prev, body *next)
{
	chan *ch = quav_th(e->th)->ch.get();
	switch (tr) {
	case 'x':
	case 'r':
		if (next->owner->id == 0) {
			error("update_task_channels", "task id cannot be 0");
			return -1;
		}
		if (next->owner->type->gid == 0) {
			error("update_task_channels", "task type gid cannot be 0");
			return -1;
		}
		return set_channels(e, "update_task_channels", next, true);
	// No body is shown after a plain end or a pause, so the channels go to null. The rank is
	// cleared under the same condition under which set_channels writes it.
	case 'e':
	case 'p':
		for (int i : {CH_BODYID, CH_TASKID, CH_TYPE, CH_APPID}) {
			if (chan_set(&ch[i], value_null()) != 0) {
				error("update_task_channels", "chan_set %s failed", chan_name[i]);
				return -1;
			}
		}
		if (e->pr->rank >= 0 && chan_set(&ch[CH_RANK], value_null()) != 0) {
			error("update_task_channels", "chan_set rank failed");
			return -1;
		}
		return 0;
	// In a nested switch the new values overwrite the old ones directly, without a null between
	// them, so the trace shows no gap between the two tasks.
	case 'X':
	case 'E':
		if (prev == nullptr || next == nullptr) {
			error("update_task_channels", "cannot switch to or from a NULL body");
			return -1;
		}
		if (prev == next) {
			error("update_task_channels", "cannot switch to the same body");
			return -1;
		}
		if (next->owner->id == 0) {
			error("update_task_channels", "next task id cannot be 0");
			return -1;
		}
		if (next->owner->type->gid == 0) {
			error("update_task_channels", "next task type id cannot be 0");
			return -1;
		}
		return set_channels(e, "update_task_channels", next, false);
	default:
		error("update_task_channels", "unexpected transition value %c", tr);
		return -1;
	}
}

// Gives null for an empty stack and also when the top body is paused. A task started over a paused
// body thus counts as a plain 'x', not as a nested 'X'.
body *running_body(const body_stack *stack)
{
	body *top = body_stack_top(stack);
	return (top != nullptr && top->state == BODY_ST_RUNNING) ? top : nullptr;
}

// Applies one start, end, pause or resume to the body stack and then to the channels. Say task 5
// runs and 'x' arrives for task 9: prev is 5's body, next is 9's, 11 is pushed and the transition
// becomes 'X'. At the 'e' of task 9, next is 5's body again, 11 is popped, and 'E' restores the
// channels of task 5.
int update_task_state(emu *e)
{
	const emu_ev *ev = e->ev;
	if (ev->payloadSize < 4) {
		error("update_task_state", "missing task id in payload");
		return -1;
	}
	if (ev->payloadSize < 8) {
		error("update_task_state", "missing body id in payload");
		return -1;
	}
	uint32_t taskid = payload_u32(ev, 0);
	uint32_t bodyid = payload_u32(ev, 4);
	task *t = task_find(info_of(e->pr), taskid);
	if (t == nullptr) {
		error("update_task_state", "cannot find task with id %u", taskid);
		return -1;
	}
	// Parallel tasks can have several bodies, so the event must say which one, counting from 1.
	// Other tasks have a single body: the event carries 0, and it is turned into 1 so that both
	// kinds use the same numbering afterwards.
	if (t->flags & TASK_FLAG_PARALLEL) {
		if (bodyid == 0) {
			error("update_task_state", "the body_id must be > 0 for parallel task %u", taskid);
			return -1;
		}
	} else {
		if (bodyid != 0) {
			error("update_task_state", "the body_id must be 0 for non-parallel task %u", taskid);
			return -1;
		}
		bodyid = 1;
	}

	quav_thread *rec = quav_th(e->th);
	body_stack *stack = &rec->stack;
	// Must be read before the transition, which changes the stack. Comparing it with the body
	// running afterwards is what reveals nesting.
	body *prev = running_body(stack);
	char v = ev->mcv[2];
	int r;
	// pre_task passes on just 'x', 'e', 'p' and 'r', so the default branch is the resume.
	switch (v) {
	case 'x':
		r = task_execute(stack, t, bodyid);
		break;
	case 'e':
		r = task_end(stack, t, bodyid);
		break;
	case 'p':
		r = task_pause(stack, t, bodyid);
		break;
	default:
		r = task_resume(stack, t, bodyid);
		break;
	}
	if (r != 0) {
		error("update_task_state", "cannot change task state");
		return -1;
	}
	body *next = running_body(stack);

	chan *subsystem = &rec->ch[CH_SUBSYSTEM];
	// Only a start and an end touch the subsystem stack. A paused body keeps its 11 there, so a
	// resume has nothing to push again.
	if (v == 'x' && chan_push(subsystem, value_int64(ST_TASK_BODY)) != 0) {
		error("update_task_state", "chan_push subsystem failed");
		return -1;
	}
	if (v == 'e' && chan_pop(subsystem, value_int64(ST_TASK_BODY)) != 0) {
		error("update_task_state", "chan_pop subsystem failed");
		return -1;
	}

	// Pause and resume keep their letter whatever else is on the stack; just a start over a
	// running body and an end that uncovers one are turned into switches.
	char tr = v;
	if (v == 'x' && prev != nullptr)
		tr = 'X';
	else if (v == 'e' && next != nullptr)
		tr = 'E';
	if (update_task_channels(e, tr, prev, next) != 0) {
		error("update_task_state", "cannot update task channels");
		return -1;
	}

	if (tr == 'x' || tr == 'X') {
		body *top = body_stack_top(stack);
		if (top == nullptr || top->state != BODY_ST_RUNNING) {
			error("update_task_state", "body not in running state on begin");
			return -1;
		}
		// The 11 pushed above must be what the channel shows now. A value that is not an integer
		// passes this test.
		value ss = chan_read(subsystem);
		if (ss.type == VALUE_INT64 && ss.i != ST_TASK_BODY) {
			error("update_task_state", "wrong subsystem state on task begin");
			return -1;
		}
	}
	return 0;
}

// Handles the 'T' events. Creation must come before any other event of a task, because
// update_task_state fails for an id it cannot find.
int pre_task(emu *e)
{
	const emu_ev *ev = e->ev;
	char v = ev->mcv[2];
	switch (v) {
	case 'c':
	case 'C': {
		if (ev->payloadSize < 8) {
			error("pre_task", "unexpected payload size");
			return -1;
		}
		uint32_t taskid = payload_u32(ev, 0);
		uint32_t type_id = payload_u32(ev, 4);
		// 'C' creates a parallel task and 'c' an ordinary one. The pause and resurrect flags go to
		// ordinary tasks alone.
		uint32_t flags = v == 'C' ? TASK_FLAG_PARALLEL : TASK_FLAG_RESURRECT | TASK_FLAG_PAUSE;
		if (task_create(info_of(e->pr), type_id, taskid, flags) != 0) {
			error("pre_task", "task_create failed");
			return -1;
		}
		LUMOEMU_DEBUG("pre_task", "task created with taskid %u", taskid);
		return 0;
	}
	case 'x':
	case 'e':
	case 'p':
	case 'r':
		if (update_task_state(e) != 0) {
			error("pre_task", "update_task_state failed");
			return -1;
		}
		return 0;
	// These letters are internal names for nested switches, worked out by update_task_state. In a
	// trace they are errors, even though update_task_channels accepts them.
	case 'X':
	case 'E':
		error("pre_task", "unexpected event value %c", v);
		return -1;
	default:
		error("pre_task", "unexpected Quav task event value");
		return -1;
	}
}

// Takes one reading of all counters at once. The payload is 4 leading bytes, which are skipped,
// then one int64_t per counter: with 3 counters it must be exactly 4 + 24 = 28 bytes.
int pre_hwc(emu *e)
{
	const emu_ev *ev = e->ev;
	quav_emu &m = *state;
	if (m.nhwc == 0) {
		error("pre_hwc", "got hwc event %s but no counters enabled", ev->mcv);
		return -1;
	}
	if (ev->mcv[2] != 'C') {
		error("pre_hwc", "unknown quav hwc event %s", ev->mcv);
		return -1;
	}
	if (!ev->isJumbo || ev->payloadSize < 4) {
		error("pre_hwc", "expecting a jumbo event");
		return -1;
	}
	// Cannot wrap around, because payloads shorter than 4 bytes were refused above.
	size_t size = ev->payloadSize - 4;
	size_t expected = m.nhwc * sizeof(int64_t);
	if (size != expected) {
		error("pre_hwc", "unexpected hwc event with jumbo payload size %zd (expecting %zd)", (ssize_t) size,
			(ssize_t) expected);
		return -1;
	}
	memcpy(m.hwcLast.data(), ev->payload + 4, expected);
	quav_thread *rec = quav_th(e->th);
	// The channel array exists on this thread even if its own metadata lists no counters, since
	// hwc_create allocates it for all threads once one of them has some.
	for (size_t i = 0; i < m.nhwc; i++) {
		if (chan_set(&rec->hwc[i], value_int64(m.hwcLast[i])) != 0) {
			error("pre_hwc", "chan_set failed for hwc channel %s", rec->hwc[i].name);
			return -1;
		}
	}
	return 0;
}

// Must name each category that occurs in subsystem_rows. A row whose category is absent here would
// never be reached, and its events would end in the unknown category error.
constexpr category_set tableCategories = {'A', 'H', 'M', 'P', 'S', 'U'};

constexpr bool is_table_category(char c)
{
	return tableCategories.contains(c);
}

int process_ev(emu *e)
{
	char category = e->ev->mcv[1];
	if (is_table_category(category)) {
		const subsystem_entry &entry = subsystems.entry[(unsigned char) category][(unsigned char) e->ev->mcv[2]];
		if (entry.action == 0) {
			error("process_ev", "unknown Quav subsystem event");
			return -1;
		}
		return simple(e);
	}
	switch (category) {
	case 'T':
		return pre_task(e);
	case 'W':
		return pre_hwc(e);
	case 'Y':
		return pre_type(e);
	default:
		error("process_ev", "unknown Quav event category");
		return -1;
	}
}

// ---- Creation ----

int breakdown_check(emu *e, quav_emu &m)
{
	// Metadata that lacks the key or gives it another type stops the run, while a plain false
	// merely turns the breakdown off. With 3 suitable threads out of 4, a warning shows 3/4 and
	// the replay goes on without it.
	size_t suitable = 0;
	for (thread *th : e->sys.threads) {
		const json *v = json_dotget(*th->meta, "quav.can_breakdown");
		if (v == nullptr) {
			error("model_quav_create", "missing quav.can_breakdown key: %s", thread_path(th).c_str());
			return -1;
		}
		if (!v->is_boolean()) {
			error("model_quav_create", "expected boolean quav.can_breakdown key: %s", thread_path(th).c_str());
			return -1;
		}
		if (v->get<bool>())
			suitable++;
	}
	if (suitable < e->sys.threads.size()) {
		warning("cannot enable breakdown for Quav model (suitable %zd/%zd)", (ssize_t) suitable,
			(ssize_t) e->sys.threads.size());
		return 0;
	}
	info("enabling breakdown for Quav model");
	m.breakdownEnabled = 1;
	return 0;
}

int breakdown_create(emu *e, quav_emu &m)
{
	if (model_breakdown_create(e, "quav-breakdown", "quav.breakdown.sort", "model_quav_breakdown_create", &m.breakdown,
	    &m.rows, &m.breakdownSort) != 0)
		return -1;
	// Virtual CPUs get no breakdown channels. breakdown_connect must skip the same CPUs, or it
	// would wire channels that were never created.
	for (cpu *c : e->sys.cpus) {
		if (c->isVirtual)
			continue;
		quav_cpu *rec = quav_c(c);
		if (model_tr_create(e, &rec->trch, &rec->trich, "quav", c->gindex, "model_quav_breakdown_create") != 0)
			return -1;
	}
	return 0;
}

// Whole decimal digits, with an optional minus sign.
bool parse_index(const std::string &text, long long *out)
{
	// Skips the sign, so that an empty text or a lone "-" leaves no digits and is refused. The
	// limit of 18 digits keeps the sum below 10^18, which fits a long long without overflow.
	size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
	if (i >= text.size() || text.size() - i > 18)
		return false;
	long long v = 0;
	for (; i < text.size(); i++) {
		if (text[i] < '0' || text[i] > '9')
			return false;
		v = v * 10 + (text[i] - '0');
	}
	*out = text[0] == '-' ? -v : v;
	return true;
}

// A counter name becomes a file name of the trace's "cfg" folder: it may
// not lead out of that folder nor into another one.
bool safe_hwc_name(const char *name)
{
	return name[0] != '\0' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0 && strchr(name, '/') == nullptr;
}

int scan_thread(thread *th, quav_emu &m, bool *first)
{
	// A thread without counters is accepted and does not count as a mismatch, even when others
	// have some.
	const json *hwc = json_dotget(*th->meta, "quav.hwc");
	if (hwc == nullptr || !hwc->is_object() || hwc->empty())
		return 0;
	size_t k = hwc->size();
	// The first thread that has counters fixes their number for the whole replay; later ones must
	// define just as many.
	if (*first) {
		m.nhwc = k;
		m.hwcNames.assign(k, "");
		m.hwcLast.assign(k, 0);
		*first = false;
	} else if (k != m.nhwc) {
		error("scan_thread", "thread %s defines %zd hardware counters, but emu already has %zd",
			thread_path(th).c_str(), (ssize_t) k, (ssize_t) m.nhwc);
		return -1;
	}
	// Marks the indexes this thread has used. Since there are k keys, all different and all below
	// k, a thread that passes has named each counter from 0 to k - 1.
	std::vector<bool> seen(k, false);
	for (auto it = hwc->begin(); it != hwc->end(); ++it) {
		long long index;
		if (!parse_index(it.key(), &index)) {
			error("scan_thread", "failed to parse hwc index: %s", it.key().c_str());
			return -1;
		}
		// Tested while the value is still signed: "-1" parses well and is refused here, before the
		// conversion to size_t would make it huge.
		if (index < 0 || index >= (long long) maxHwc) {
			error("scan_thread", "hwc index should be in [0, 100) range: %zd", (ssize_t) index);
			return -1;
		}
		size_t i = (size_t) index;
		// Indexes may not leave gaps. With two counters the keys "0" and "5" fail here, as 5 is
		// not below 2.
		if (i >= m.nhwc) {
			error("scan_thread", "hwc index %zd exceeds allocated counters %zd", (ssize_t) i, (ssize_t) m.nhwc);
			return -1;
		}
		// "0" and "00" name one counter and would leave another unnamed.
		if (seen[i]) {
			error("scan_thread", "thread %s names hwc index %zd twice", thread_path(th).c_str(), (ssize_t) i);
			return -1;
		}
		seen[i] = true;
		if (!it.value().is_object()) {
			error("scan_thread", "json_value_get_object() failed");
			return -1;
		}
		const char *name = json_dotget_string(it.value(), "name");
		if (name == nullptr) {
			error("scan_thread", "json_object_get_string() for name failed");
			return -1;
		}
		if (!safe_hwc_name(name)) {
			error("scan_thread", "thread %s names hwc %zd \"%s\": a counter name may not be empty, \".\" or \"..\" "
					     "nor contain '/'",
				thread_path(th).c_str(), (ssize_t) i, name);
			return -1;
		}
		// The first thread to reach an index names it, and the others must agree, because a
		// counter has one event type and one label for all rows.
		if (m.hwcNames[i].empty()) {
			m.hwcNames[i] = name;
		} else if (m.hwcNames[i] != name) {
			error("scan_thread", "hwc at %zd already defined as %s", (ssize_t) i, m.hwcNames[i].c_str());
			return -1;
		}
		LUMOEMU_DEBUG("scan_thread", "got hwc with index %zd and name %s", (ssize_t) i, name);
	}
	return 0;
}

int hwc_create(emu *e, quav_emu &m)
{
	// All threads are scanned before anything is allocated, as the number of counters may come
	// from any of them.
	bool first = true;
	for (thread *th : e->sys.threads) {
		if (scan_thread(th, m, &first) != 0) {
			error("hwc_create", "cannot parse HWC");
			error("hwc_create", "scan_thread failed");
			return -1;
		}
	}
	if (m.nhwc == 0) {
		debug("hwc_create", "no hwc counters found");
		return 0;
	}
	for (thread *th : e->sys.threads) {
		quav_thread *rec = quav_th(th);
		rec->hwc.reset(new chan[m.nhwc]());
		rec->hwcTracks.reset(new track[m.nhwc]);
		for (size_t i = 0; i < m.nhwc; i++) {
			chan *ch = &rec->hwc[i];
			chan_init(ch, CHAN_SINGLE, "quav.thread%lli.hwc%zd", (long long) th->gindex, (ssize_t) i);
			// Two readings in a row may well be equal, which must not be an error.
			ch->allow_duplicates = 1;
			if (bay_register(&e->b, ch) != 0) {
				error("hwc_create", "bay_register failed");
				return -1;
			}
			if (track_init(&rec->hwcTracks[i], &e->b, TRACK_TYPE_TH, TRACK_TH_ACT, "quav.thread%lli.hwc%zd",
				    (long long) th->gindex, (ssize_t) i)
			    != 0) {
				error("hwc_create", "track_init failed");
				return -1;
			}
		}
	}
	// Virtual CPUs are included here, unlike in the breakdown. Their tracks follow the running
	// thread, while those of the threads above follow the active state.
	for (cpu *c : e->sys.cpus) {
		quav_cpu *rec = quav_c(c);
		rec->hwcTracks.reset(new track[m.nhwc]);
		for (size_t i = 0; i < m.nhwc; i++) {
			if (track_init(&rec->hwcTracks[i], &e->b, TRACK_TYPE_TH, TRACK_TH_RUN, "quav.cpu%lli.hwc%zd",
				    (long long) c->gindex, (ssize_t) i)
			    != 0) {
				error("hwc_create", "track_init failed");
				return -1;
			}
		}
	}
	return 0;
}

// ---- Connection ----

int connect_cpu(emu *e, quav_emu &m, cpu *c, int64_t i)
{
	quav_cpu *rec = quav_c(c);
	// These are the CPU's own tracked outputs, so the breakdown sees the subsystem, task type and
	// idle state of the thread running there.
	chan *subsystem = track_get_output(&rec->tracks[CH_SUBSYSTEM]);
	chan *type = track_get_output(&rec->tracks[CH_TYPE]);
	chan *idle = track_get_output(&rec->tracks[CH_IDLE]);
	if (model_tr_connect(e, &rec->tr, &rec->tri, &rec->trch, &rec->trich, subsystem, type, idle, select_tr_quav,
	    ST_UNKNOWN_SUBSYSTEM) != 0)
		return -1;
	return model_breakdown_output(e, m.breakdown, &m.breakdownSort, i, &rec->trich, breakdownType);
}

int breakdown_connect(emu *e, quav_emu &m)
{
	// Counts physical CPUs alone, so that the breakdown rows have no holes. With a virtual CPU
	// between two physical ones, the rows are still 0 and 1, which gindex would not give.
	int64_t i = 0;
	for (cpu *c : e->sys.cpus) {
		if (c->isVirtual)
			continue;
		if (connect_cpu(e, m, c, i) != 0) {
			error("model_quav_breakdown_connect", "connect_cpu failed");
			return -1;
		}
		i++;
	}
	return 0;
}

int hwc_add_types(const quav_emu &m, vsq *q)
{
	for (size_t i = 0; i < m.nhwc; i++) {
		if (vsc_add_type(&q->conf, hwcTypeBase + (int) i, m.hwcNames[i].c_str()) == nullptr) {
			error("hwc_connect", "vsc_add_type failed");
			error("hwc_connect", "init_vsc failed");
			return -1;
		}
	}
	return 0;
}

// Gives each thread and each CPU one row entry per counter in the existing "thread" and "cpu"
// traces, then declares the counter names as event types in both.
int hwc_connect(emu *e, quav_emu &m)
{
	vsq *thq = recorder_find_vsq(&e->rec, "thread");
	vsq *cpuq = recorder_find_vsq(&e->rec, "cpu");
	if (thq == nullptr || cpuq == nullptr) {
		error("hwc_connect", "cannot find the thread and cpu traces");
		return -1;
	}
	for (thread *th : e->sys.threads) {
		quav_thread *rec = quav_th(th);
		for (size_t i = 0; i < m.nhwc; i++) {
			track *t = &rec->hwcTracks[i];
			if (track_connect_thread(t, &th->chans[TH_CHAN_STATE], &rec->hwc[i]) != 0) {
				error("hwc_connect", "track_select failed");
				return -1;
			}
			// A counter can truly read 0, so VST_ZERO is added to the flag that the other channels
			// use.
			if (vst_register(&thq->body, th->gindex, hwcTypeBase + (int64_t) i, &e->b, track_get_output(t),
				    VST_SKIPDUPNULL | VST_ZERO)
			    != 0) {
				error("hwc_connect", "vst_register failed");
				return -1;
			}
		}
	}
	if (hwc_add_types(m, thq) != 0)
		return -1;

	// Holds one counter's channel from all threads, in gindex order, and is refilled for each
	// counter. This needs the gindex values to lie within 0 to nthreads - 1.
	std::vector<chan *> inputs(e->sys.nthreads);
	for (cpu *c : e->sys.cpus) {
		quav_cpu *rec = quav_c(c);
		for (size_t i = 0; i < m.nhwc; i++) {
			for (thread *th : e->sys.threads)
				inputs[(size_t) th->gindex] = &quav_th(th)->hwc[i];
			track *t = &rec->hwcTracks[i];
			// The channel that tells which thread runs on the CPU picks the input, so the order of
			// the inputs must match the thread numbers it carries.
			if (track_connect_cpu(t, &c->chans[CPU_CHAN_THRUN], inputs.data(), (int64_t) inputs.size()) != 0) {
				error("hwc_connect", "track_add_input failed");
				return -1;
			}
			if (vst_register(&cpuq->body, c->gindex, hwcTypeBase + (int64_t) i, &e->b, track_get_output(t),
				    VST_SKIPDUPNULL | VST_ZERO)
			    != 0) {
				error("hwc_connect", "vst_register failed");
				return -1;
			}
		}
	}
	return hwc_add_types(m, cpuq);
}

// ---- Finish ----

int breakdown_finish(emu *e, quav_emu &m)
{
	// Both label sets go to the one breakdown event type, 17. They can share it because their
	// values do not overlap: subsystems end at 32 and idle states start at 100.
	const model_label_set sets[] = {{subsystem_labels, "ss"}, {idle_labels, "idle"}};
	return model_breakdown_finish(e, m.breakdown, m.rows, breakdownType, "CPU: Quav Runtime/Idle/Task breakdown", sets,
	    sizeof(sets) / sizeof(sets[0]), info_of, "model_quav_breakdown_finish");
}

int finish_vsq(emu *e, const char *name)
{
	vsq *q = recorder_find_vsq(&e->rec, name);
	if (q == nullptr) {
		error("finish_vsq", "cannot find vsq with name '%s'", name);
		return -1;
	}
	// Task types become known through events during the replay, so their labels are added to the
	// task type event at the end rather than at connection.
	vsc_type *t = vsc_find_type(&q->conf, vsq_type[CH_TYPE]);
	if (t == nullptr) {
		error("finish_vsq", "cannot find %s vsc type %d", name, vsq_type[CH_TYPE]);
		return -1;
	}
	return model_add_task_types(e, t, info_of, "finish_vsq");
}

int write_hwc_cfg(emu *e, const char *kind, const char *title, size_t i, const char *name)
{
	// The full path is built to check its length and to name the file in the error; write_cfg
	// receives the folder and the relative path. A counter "cycles" gives
	// cfg/thread/quav/hwc-cycles.cfg for the thread view.
	const char *dir = e->rec.dir.c_str();
	char path[maxCfgPath];
	int n = snprintf(path, sizeof(path), "%s/cfg/%s/quav/hwc-%s.cfg", dir, kind, name);
	// snprintf returns the length it wanted to write, so a result equal to the buffer size already
	// means that the path was cut.
	if (n < 0 || (size_t) n >= sizeof(path)) {
		error("hwc_finish", "hwc %s cfg path too long", kind);
		return -1;
	}
	std::string relative = std::string("cfg/") + kind + "/quav/hwc-" + name + ".cfg";
	if (write_cfg(dir, relative.c_str(), (long) i, title, name) != 0) {
		error("hwc_finish", "write_cfg failed for %s", path);
		return -1;
	}
	return 0;
}

int hwc_finish(emu *e)
{
	const quav_emu &m = *state;
	// Writes two files per counter, one for each view, and does nothing when there are no
	// counters. The %s in the titles stands for the counter name.
	for (size_t i = 0; i < m.nhwc; i++) {
		const char *name = m.hwcNames[i].c_str();
		if (write_hwc_cfg(e, "thread", "Thread: Quav %s of the ACTIVE thread", i, name) != 0)
			return -1;
		if (write_hwc_cfg(e, "cpu", "CPU: Quav %s of the RUNNING thread", i, name) != 0)
			return -1;
	}
	return 0;
}

// Picks the channel for the final lint: the subsystem is the one stack, so it is where a push can
// be left without its pop.
chan *subsystem_of(thread *th)
{
	return &quav_th(th)->ch[CH_SUBSYSTEM];
}

int end_lint(emu *e)
{
	return model_end_lint(e, subsystem_of, "quav subsystems");
}

} // namespace

int model_quav_probe(emu *e)
{
	return model_probe(&model_quav, e);
}

int model_quav_create(emu *e)
{
	// Comes first because the breakdown and counter steps store their parts in the thread and CPU
	// records, which are reached through quav_th and quav_c.
	if (model_channels_create(e, &model_quav, &th_spec, &cpu_spec) != 0)
		return -1;
	state = std::make_unique<quav_emu>();
	// Filled before any event, so that info_of finds an entry for each process by its gindex.
	for (size_t i = 0; i < e->sys.procs.size(); i++)
		state->infos.push_back(std::make_unique<task_info>());
	if (e->args.breakdown) {
		if (breakdown_check(e, *state) != 0)
			return -1;
		if (state->breakdownEnabled && breakdown_create(e, *state) != 0) {
			error("model_quav_create", "model_quav_breakdown_create failed");
			return -1;
		}
	}
	if (hwc_create(e, *state) != 0) {
		error("model_quav_create", "hwc_create failed");
		return -1;
	}
	return 0;
}

int model_quav_connect(emu *e)
{
	// The model's own tracks are connected before the breakdown, which takes their outputs as its
	// inputs.
	if (model_channels_connect(e, &model_quav, &th_spec, &cpu_spec) != 0)
		return -1;
	if (state->breakdownEnabled && breakdown_connect(e, *state) != 0) {
		error("model_quav_connect", "model_quav_breakdown_connect failed");
		return -1;
	}
	if (state->nhwc > 0 && hwc_connect(e, *state) != 0) {
		error("model_quav_connect", "hwc_connect failed");
		return -1;
	}
	// Gives each thread an idle state from the start, since the idle events report changes alone
	// and none may arrive before the first task.
	for (thread *th : e->sys.threads) {
		if (chan_set(&quav_th(th)->ch[CH_IDLE], value_int64(ST_PROGRESSING)) != 0) {
			error("model_quav_connect", "chan_set idle failed");
			return -1;
		}
	}
	// The default is for a CPU without a selected thread: with nobody running there, it shows as
	// resting instead of having no state.
	for (cpu *c : e->sys.cpus)
		quav_c(c)->tracks[CH_IDLE].m.def_value = value_int64(ST_RESTING);
	return 0;
}

int model_quav_event(emu *e)
{
	const char *mcv = e->ev->mcv;
	LUMOEMU_DEBUG("model_quav_event", "in quav_event");
	LUMOEMU_DEBUG("model_quav_event", "got quav event %s", mcv);
	if (mcv[0] != 'V') {
		error("model_quav_event", "unexpected event model %c", mcv[0]);
		return -1;
	}
	// The thread must be both active and on a CPU when it emits an event. Otherwise the event
	// contradicts the thread states replayed so far, and the replay stops.
	if (!e->th->isActive) {
		error("model_quav_event", "current thread %d not active", e->th->tid);
		return -1;
	}
	if (e->th->isOutOfCpu) {
		error("model_quav_event", "current thread %d out of CPU", e->th->tid);
		return -1;
	}
	if (process_ev(e) != 0) {
		error("model_quav_event", "error processing Quav event");
		return -1;
	}
	return 0;
}

int model_quav_finish(emu *e)
{
	// The labels of an interrupted replay would name only the types seen
	// so far.
	if (e->finished) {
		if (finish_vsq(e, "thread") != 0) {
			error("model_quav_finish", "finish_vsq thread failed");
			return -1;
		}
		if (finish_vsq(e, "cpu") != 0) {
			error("model_quav_finish", "finish_vsq cpu failed");
			return -1;
		}
	}
	// The breakdown and the counter files are completed even after an interrupted replay, so that
	// what was written up to then can still be viewed.
	if (state->breakdownEnabled && breakdown_finish(e, *state) != 0) {
		error("model_quav_finish", "model_quav_breakdown_finish failed");
		return -1;
	}
	if (hwc_finish(e) != 0) {
		error("model_quav_finish", "hwc_finish failed");
		return -1;
	}
	// Runs after complete replays alone, because an interruption naturally leaves regions open
	// that would be reported as errors.
	if (e->args.linterMode && e->finished && end_lint(e) != 0) {
		error("model_quav_finish", "end_lint failed");
		return -1;
	}
	return 0;
}

} // namespace lumoemu
