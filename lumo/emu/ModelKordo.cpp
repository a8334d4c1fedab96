// The runtime model '6': the tasks, task types, runtime subsystems, thread
// roles and idle states of a program run on the tracing runtime, per thread
// and per CPU, and with -b the per-CPU breakdown "kordo-breakdown".

#include <cinttypes>
#include <cstring>
#include <memory>
#include <vector>

#include "Breakdown.hpp"
#include "CpuThread.hpp"
#include "DebugMessage.hpp"
#include "Emu.hpp"
#include "Messages.hpp"
#include "ModelCommon.hpp"
#include "Models.hpp"
#include "Task.hpp"

namespace lumoemu {

namespace {

// These numbers index each of the parallel arrays below, the ch and tracks arrays of the thread
// and CPU records, and the chan column of subsystem_rows. Inserting or moving one means changing
// all the arrays in step.
enum {
	CH_TASKID = 0,
	CH_TYPE = 1,
	CH_SUBSYSTEM = 2,
	CH_RANK = 3,
	CH_THREAD = 4,
	CH_IDLE = 5,
	CH_MAX = 6,
};

// The body subsystem, and the idle states.
constexpr int64_t ST_TASK_BODY = 1;
// Default of the first breakdown mux, shown when neither the subsystem nor the task type is
// selected. It has its own entry in subsystem_labels.
constexpr int64_t ST_UNKNOWN_SUBSYSTEM = 2;
// Idle states start at 100, clear of the subsystem values (65 at most), because the breakdown puts
// both label sets into one event type.
constexpr int64_t ST_PROGRESSING = 100;
constexpr int64_t ST_RESTING = 101;

// Tasks of the runtime may pause and may start over a running body.
constexpr uint32_t kordoTaskFlags = TASK_FLAG_PAUSE | TASK_FLAG_RELAX_NESTING;

// Follows the types 35 to 40 of vsq_type, so the breakdown has an event type of its own.
constexpr int breakdownType = 41;

const char *const chan_name[CH_MAX] = {"taskid", "task_type", "subsystem", "rank", "thread_type", "idle"};
// The two stack channels are the ones whose table rows push and pop. The idle channel takes plain
// sets, and the task channels are set by update_task_channels.
const int chan_stack[CH_MAX] = {0, 0, 1, 0, 1, 0};
// Type and rank are marked because a switch between nested tasks can set them to the value they
// already hold: the rank belongs to the process, and both tasks may have the same type.
const int chan_dup[CH_MAX] = {0, 1, 0, 1, 0, 0};
const int vsq_type[CH_MAX] = {35, 36, 37, 38, 39, 40};
const char *const vsc_prefix[CH_MAX] = {
	"Kordo task ID",
	"Kordo task type",
	"Kordo subsystem",
	"Kordo task MPI rank",
	"Kordo thread type",
	"Kordo idle state",
};
// The two VST_EMITDUP entries are again type and rank, matching chan_dup.
const int vst_flags[CH_MAX] = {VST_SKIPDUP, VST_EMITDUP, VST_SKIPDUP, VST_EMITDUP, VST_SKIPDUP, VST_SKIPDUP};

// The numbers are the values that subsystem_rows and update_task_state put on the channel, so a
// value changed in one place must change in the other. The order of the entries does not follow
// the values.
const vsc_label subsystem_labels[] = {
	{2, "Unknown subsystem"},
	{1, "Task: Running body"},
	{3, "Task: Creating"},
	{4, "Task: Submitting"},
	{5, "Task: Spawning function"},
	{6, "Task: Running task for"},
	{9, "Scheduler: Serving tasks"},
	{7, "Scheduler: Adding ready tasks"},
	{8, "Scheduler: Processing ready tasks"},
	{10, "Dependency: Registering"},
	{11, "Dependency: Unregistering"},
	{12, "Blocking: Taskwait"},
	{14, "Blocking: Blocking current task"},
	{15, "Blocking: Unblocking remote task"},
	{13, "Blocking: Wait for deadline"},
	{18, "Worker: Handling task"},
	{19, "Worker: Looking for work"},
	{20, "Worker: Switching to another thread"},
	{21, "Worker: Migrating CPU"},
	{22, "Worker: Suspending thread"},
	{23, "Worker: Resuming another thread"},
	{24, "Worker: Sponge mode"},
	{16, "Memory: Allocating"},
	{17, "Memory: Freeing"},
	{61, "EV Scheduler: Send task"},
	{60, "EV Scheduler: Recv task"},
	{62, "EV Scheduler: Self-assign task"},
	{63, "EV CPU: Becomes idle"},
	{64, "EV CPU: Becomes active"},
	{65, "EV Worker: Waking another thread"},
	{0, nullptr},
};
// Values match those pushed by the 'H' rows of subsystem_rows.
const vsc_label thread_type_labels[] = {{4, "External"}, {3, "Worker"}, {1, "Leader"}, {2, "Main"}, {0, nullptr}};
const vsc_label idle_labels[] = {{100, "Progressing"}, {101, "Resting"}, {102, "Absorbing noise"}, {0, nullptr}};
// Task id and rank have no fixed labels. The task type has none here either, since its labels come
// from the trace and are added by finish_vsq.
const vsc_label *const vsc_labels[CH_MAX] = {
	nullptr, nullptr, subsystem_labels, nullptr, thread_type_labels, idle_labels};

const int th_track[CH_MAX] = {TRACK_TH_RUN, TRACK_TH_RUN, TRACK_TH_ACT, TRACK_TH_RUN, TRACK_TH_ANY, TRACK_TH_RUN};
const int cpu_track[CH_MAX] = {TRACK_TH_RUN, TRACK_TH_RUN, TRACK_TH_RUN, TRACK_TH_RUN, TRACK_TH_RUN, TRACK_TH_RUN};

const vsq_spec kordo_vsq = {vsq_type, vsc_prefix, vst_flags, vsc_labels};
const model_chan_spec th_chan = {CH_MAX, "kordo", chan_name, chan_stack, chan_dup, &kordo_vsq, th_track, cpu_track};
// A copy, so threads and CPUs share the same arrays and the CH_ numbers index a CPU's tracks as
// well as a thread's channels.
const model_chan_spec cpu_chan = th_chan;

// ---- The subsystem table ----

struct subsystem_row {
	// Second character of the event code; the field after it is the third.
	char category;
	char value;
	int32_t chan;
	int32_t action;
	// The number pushed, popped or set on the channel, not to be confused with the event character
	// in value.
	int32_t value_set;
};

// The events of the table categories, one per row of the event list.
constexpr subsystem_row subsystem_rows[] = {
	{'W', '[', CH_SUBSYSTEM, ACT_PUSH, 19},
	{'W', ']', CH_SUBSYSTEM, ACT_POP, 19},
	{'W', 't', CH_SUBSYSTEM, ACT_PUSH, 18},
	{'W', 'T', CH_SUBSYSTEM, ACT_POP, 18},
	{'W', 'w', CH_SUBSYSTEM, ACT_PUSH, 20},
	{'W', 'W', CH_SUBSYSTEM, ACT_POP, 20},
	{'W', 'm', CH_SUBSYSTEM, ACT_PUSH, 21},
	{'W', 'M', CH_SUBSYSTEM, ACT_POP, 21},
	{'W', 's', CH_SUBSYSTEM, ACT_PUSH, 22},
	{'W', 'S', CH_SUBSYSTEM, ACT_POP, 22},
	{'W', 'r', CH_SUBSYSTEM, ACT_PUSH, 23},
	{'W', 'R', CH_SUBSYSTEM, ACT_POP, 23},
	{'W', 'g', CH_SUBSYSTEM, ACT_PUSH, 24},
	{'W', 'G', CH_SUBSYSTEM, ACT_POP, 24},
	{'W', '*', 0, ACT_IGNORE, 0},
	{'P', 'p', CH_IDLE, ACT_SET, 100},
	{'P', 'r', CH_IDLE, ACT_SET, 101},
	{'P', 'a', CH_IDLE, ACT_SET, 102},
	{'C', '[', CH_SUBSYSTEM, ACT_PUSH, 3},
	{'C', ']', CH_SUBSYSTEM, ACT_POP, 3},
	{'U', '[', CH_SUBSYSTEM, ACT_PUSH, 4},
	{'U', ']', CH_SUBSYSTEM, ACT_POP, 4},
	{'F', '[', CH_SUBSYSTEM, ACT_PUSH, 5},
	{'F', ']', CH_SUBSYSTEM, ACT_POP, 5},
	{'t', '[', 0, ACT_IGNORE, 0},
	{'t', ']', 0, ACT_IGNORE, 0},
	{'O', '[', CH_SUBSYSTEM, ACT_PUSH, 6},
	{'O', ']', CH_SUBSYSTEM, ACT_POP, 6},
	{'M', 'a', CH_SUBSYSTEM, ACT_PUSH, 16},
	{'M', 'A', CH_SUBSYSTEM, ACT_POP, 16},
	{'M', 'f', CH_SUBSYSTEM, ACT_PUSH, 17},
	{'M', 'F', CH_SUBSYSTEM, ACT_POP, 17},
	{'D', 'r', CH_SUBSYSTEM, ACT_PUSH, 10},
	{'D', 'R', CH_SUBSYSTEM, ACT_POP, 10},
	{'D', 'u', CH_SUBSYSTEM, ACT_PUSH, 11},
	{'D', 'U', CH_SUBSYSTEM, ACT_POP, 11},
	{'S', '[', CH_SUBSYSTEM, ACT_PUSH, 9},
	{'S', ']', CH_SUBSYSTEM, ACT_POP, 9},
	{'S', 'a', CH_SUBSYSTEM, ACT_PUSH, 7},
	{'S', 'A', CH_SUBSYSTEM, ACT_POP, 7},
	{'S', 'p', CH_SUBSYSTEM, ACT_PUSH, 8},
	{'S', 'P', CH_SUBSYSTEM, ACT_POP, 8},
	{'S', '@', 0, ACT_IGNORE, 0},
	{'S', 'r', 0, ACT_IGNORE, 0},
	{'S', 's', 0, ACT_IGNORE, 0},
	{'B', 'b', CH_SUBSYSTEM, ACT_PUSH, 14},
	{'B', 'B', CH_SUBSYSTEM, ACT_POP, 14},
	{'B', 'u', CH_SUBSYSTEM, ACT_PUSH, 15},
	{'B', 'U', CH_SUBSYSTEM, ACT_POP, 15},
	{'B', 'w', CH_SUBSYSTEM, ACT_PUSH, 12},
	{'B', 'W', CH_SUBSYSTEM, ACT_POP, 12},
	{'B', 'f', CH_SUBSYSTEM, ACT_PUSH, 13},
	{'B', 'F', CH_SUBSYSTEM, ACT_POP, 13},
	{'H', 'e', CH_THREAD, ACT_PUSH, 4},
	{'H', 'E', CH_THREAD, ACT_POP, 4},
	{'H', 'w', CH_THREAD, ACT_PUSH, 3},
	{'H', 'W', CH_THREAD, ACT_POP, 3},
	{'H', 'l', CH_THREAD, ACT_PUSH, 1},
	{'H', 'L', CH_THREAD, ACT_POP, 1},
	{'H', 'm', CH_THREAD, ACT_PUSH, 2},
	{'H', 'M', CH_THREAD, ACT_POP, 2},
};

// Every (category, value) pair, so that an event resolves with one indexed
// read; zero entries are unknown events.
struct subsystem_table {
	// With three 32-bit fields per entry this takes 256 * 256 * 12 = 786432 bytes, filled in at
	// compile time.
	subsystem_entry entry[256][256] = {};

	constexpr subsystem_table()
	{
		// The row {'W', '[', CH_SUBSYSTEM, ACT_PUSH, 19} becomes entry['W']['['] = {2, 1, 19}. The
		// casts keep a character above 127 from becoming a negative index where char is signed. If
		// two rows named the same pair, the later one would win silently.
		for (const subsystem_row &r : subsystem_rows)
			entry[(unsigned char) r.category][(unsigned char) r.value] = {r.chan, r.action, r.value_set};
	}
};

constexpr subsystem_table subsystems;

// Must hold each category used in subsystem_rows: process_ev tests it first, and a row whose
// category is absent here would never be reached. Lower-case 't' belongs to the table, while 'T'
// is the task category handled by pre_task.
constexpr category_set tableCategories = {'B', 'C', 'D', 'F', 'H', 'M', 'O', 'P', 'S', 'U', 'W', 't'};

constexpr bool is_table_category(char c)
{
	return tableCategories.contains(c);
}

// ---- Records ----

struct kordo_thread : model_thread {
	// The task bodies of this thread, innermost on top. The running body on top decides which task
	// the thread's channels show.
	body_stack stack;
};

// The muxes and channels are used only with -b and only on physical CPUs. Values pass from the
// CPU's tracks through tr into trch, then through tri into trich, which feeds the sort.
struct kordo_cpu : model_cpu {
	mux tr;
	mux tri;
	chan trch;
	chan trich;
};

// State of the model as a whole. infos needs one entry per process, with each gindex below its
// size, since info_of indexes it unchecked.
struct kordo_emu {
	// Task information by process global index.
	std::vector<std::unique_ptr<task_info>> infos;
	// Only with -b.
	vsq *breakdown = nullptr;
	// Set by breakdown_create and used again at the end to name the rows, so both steps agree on
	// the count.
	int64_t rows = 0;
	sort breakdownSort;
};

const model_thread_spec th_spec = {make_model_thread<kordo_thread>, &th_chan, &model_kordo};
const model_cpu_spec cpu_spec = {make_model_cpu<kordo_cpu>, &cpu_chan, &model_kordo};

// Replaced by each model_kordo_create. Connect, event and finish dereference it, so create has to
// succeed before them.
std::unique_ptr<kordo_emu> state;

kordo_thread *kordo_th(thread *th)
{
	// The record is looked up under '6', the same character the event codes of this model start
	// with.
	return thread_model<kordo_thread>(th, '6');
}

kordo_cpu *kordo_c(cpu *c)
{
	return cpu_model<kordo_cpu>(c, '6');
}

task_info *info_of(proc *p)
{
	return state->infos[(size_t) p->gindex].get();
}

uint32_t payload_u32(const emu_ev *ev, size_t offset)
{
	uint32_t v;
	// Copied bytewise because the payload offset need not be aligned for a 32-bit read. The caller
	// must have checked that offset + 4 bytes are present.
	memcpy(&v, ev->payload + offset, sizeof(v));
	return v;
}

// ---- Events ----

int simple(emu *e)
{
	// process_ev has already turned away entries with action 0, so the unknown-event message here
	// is a second guard.
	const subsystem_entry &entry = subsystems.entry[(unsigned char) e->ev->mcv[1]][(unsigned char) e->ev->mcv[2]];
	return model_simple(kordo_th(e->th)->ch.get(), chan_name, entry, "unknown Kordo subsystem event");
}

int pre_type(emu *e)
{
	return model_pre_type(e, info_of(e->pr));
}

// Transitions are the event letters plus two for nesting: 'x' and 'r' show next, 'e' and 'p' clear
// the channels, 'X' and 'E' go straight from one running task to another without clearing. For 'x'
// and 'r' the caller must pass a non-null next, which is read at once; prev is looked at for 'X'
// and 'E' alone.
int update_task_channels(emu *e, char tr, task *prev, task *next)
{
	chan *ch = kordo_th(e->th)->ch.get();
	int rank = e->pr->rank;
	task *shown = nullptr;
	switch (tr) {
	case 'x':
	case 'r':
		shown = next;
		if (shown->id == 0) {
			error("update_task_channels", "task id cannot be 0");
			return -1;
		}
		if (shown->type->gid == 0) {
			error("update_task_channels", "task type gid cannot be 0");
			return -1;
		}
		break;
	case 'e':
	case 'p':
		if (chan_set(&ch[CH_TASKID], value_null()) != 0) {
			error("update_task_channels", "chan_set taskid failed");
			return -1;
		}
		if (chan_set(&ch[CH_TYPE], value_null()) != 0) {
			error("update_task_channels", "chan_set type failed");
			return -1;
		}
		// A negative rank means the process has none, so its rank channel is never written,
		// neither here nor below.
		if (rank >= 0 && chan_set(&ch[CH_RANK], value_null()) != 0) {
			error("update_task_channels", "chan_set rank failed");
			return -1;
		}
		return 0;
	case 'X':
	case 'E':
		if (prev == nullptr || next == nullptr) {
			error("update_task_channels", "cannot switch to or from a NULL task");
			return -1;
		}
		// For 'X' this catches a task started over itself, for 'E' a task that ended yet still
		// runs below.
		if (prev == next) {
			error("update_task_channels", "cannot switch to the same task");
			return -1;
		}
		if (next->id == 0) {
			error("update_task_channels", "next task id cannot be 0");
			return -1;
		}
		if (next->type->gid == 0) {
			error("update_task_channels", "next task type id cannot be 0");
			return -1;
		}
		shown = next;
		break;
	default:
		error("update_task_channels", "unexpected transition value %c", tr);
		return -1;
	}
	if (chan_set(&ch[CH_TASKID], value_int64(shown->id)) != 0) {
		error("update_task_channels", "chan_set taskid failed");
		return -1;
	}
	if (chan_set(&ch[CH_TYPE], value_int64(shown->type->gid)) != 0) {
		error("update_task_channels", "chan_set type failed");
		return -1;
	}
	// Rank 0 is written as 1 and rank 3 as 4, so that no rank appears as zero.
	if (rank >= 0 && chan_set(&ch[CH_RANK], value_int64(rank + 1)) != 0) {
		error("update_task_channels", "chan_set rank failed");
		return -1;
	}
	return 0;
}

// The task of the running body on top of the stack, or null.
task *running_task(const body_stack *stack)
{
	body *top = body_stack_top(stack);
	// A top body that is not running gives null, so a task started over it counts as a plain start
	// and not as a switch.
	return (top != nullptr && top->state == BODY_ST_RUNNING) ? top->owner : nullptr;
}

// Changes the body stack first, then makes the channels follow. Example: task 7 runs and 'x'
// arrives for task 8. prev is 7, the transition becomes 'X' and the task id channel goes from 7 to
// 8. When 'e' ends task 8, the running task is 7 again, the transition becomes 'E' and the channel
// returns to 7.
int update_task_state(emu *e)
{
	const emu_ev *ev = e->ev;
	// Only the first four bytes are read, so a longer payload is accepted here, unlike for task
	// creation.
	if (ev->payloadSize < 4) {
		error("update_task_state", "missing task id in payload");
		return -1;
	}
	uint32_t taskid = payload_u32(ev, 0);
	task *t = task_find(info_of(e->pr), taskid);
	if (t == nullptr) {
		error("update_task_state", "cannot find task with id %u", taskid);
		return -1;
	}
	kordo_thread *rec = kordo_th(e->th);
	body_stack *stack = &rec->stack;
	// Must be read before the stack changes, since afterwards the task that ran until now may no
	// longer be the running one on top.
	task *prev = running_task(stack);
	char v = ev->mcv[2];
	int r;
	switch (v) {
	case 'x':
		r = task_execute(stack, t, 1);
		break;
	case 'e':
		r = task_end(stack, t, 1);
		break;
	case 'p':
		r = task_pause(stack, t, 1);
		break;
	// This is 'r': pre_task lets no value but 'x', 'e', 'p' and 'r' through to here.
	default:
		r = task_resume(stack, t, 1);
		break;
	}
	if (r != 0) {
		error("update_task_state", "cannot change task state");
		return -1;
	}
	task *next = running_task(stack);

	// The body subsystem is pushed on start and popped on end. Pause and resume leave it stacked,
	// so a paused task keeps its entry until it ends.
	chan *subsystem = &rec->ch[CH_SUBSYSTEM];
	if (v == 'x' && chan_push(subsystem, value_int64(ST_TASK_BODY)) != 0) {
		error("update_task_state", "chan_push subsystem failed");
		return -1;
	}
	if (v == 'e' && chan_pop(subsystem, value_int64(ST_TASK_BODY)) != 0) {
		error("update_task_state", "chan_pop subsystem failed");
		return -1;
	}

	// A start over a running task, or an end that uncovers one, becomes the upper-case transition.
	// Otherwise the event letter is kept.
	char tr = v;
	if (v == 'x' && prev != nullptr)
		tr = 'X';
	else if (v == 'e' && next != nullptr)
		tr = 'E';
	// 'E' shows the task that runs again; 'X' the new one.
	task *shown = (tr == 'X' || tr == 'x' || tr == 'r') ? t : next;
	// For 'E' the ended task is passed as the previous one, so the checks compare it with the task
	// that runs again. 'e' and 'p' use neither task.
	if (update_task_channels(e, tr, tr == 'E' ? t : prev, shown) != 0) {
		error("update_task_state", "cannot update task channels");
		return -1;
	}

	if (v == 'x') {
		body *top = body_stack_top(stack);
		if (top == nullptr || top->state != BODY_ST_RUNNING) {
			error("update_task_state", "task body %u not in running state on begin", top != nullptr ? top->id : 0);
			return -1;
		}
		// Made after 1 was pushed, so it always holds; kept as the
		// runtime's rule reads.
		value ss = chan_read(subsystem);
		if (ss.type == VALUE_INT64 && ss.i != ST_TASK_BODY) {
			error("update_task_state", "wrong subsystem state on task begin");
			return -1;
		}
	}
	return 0;
}

int pre_task(emu *e)
{
	const emu_ev *ev = e->ev;
	char v = ev->mcv[2];
	// Answered with success, so a trace that still holds this event can be read to its end.
	if (v == 'C') {
		warning("got old 6TC event, ignoring");
		return 0;
	}
	switch (v) {
	case 'c': {
		// Exactly two 32-bit values are expected: the task id at offset 0 and the type id at 4.
		if (ev->payloadSize != 8) {
			error("pre_task", "unexpected payload size");
			return -1;
		}
		uint32_t taskid = payload_u32(ev, 0);
		uint32_t type_id = payload_u32(ev, 4);
		if (task_create(info_of(e->pr), type_id, taskid, kordoTaskFlags) != 0) {
			error("pre_task", "task_create failed");
			return -1;
		}
		return 0;
	}
	case 'x':
	case 'e':
	case 'p':
	case 'r':
		if (update_task_state(e) != 0) {
			error("pre_task", "update_task_state failed");
			error("pre_task", "cannot update task state");
			return -1;
		}
		return 0;
	// These letters are transitions that update_task_state derives itself, so they are refused as
	// event values.
	case 'X':
	case 'E':
		error("pre_task", "unexpected event value %c", v);
		return -1;
	default:
		error("pre_task", "unexpected Kordo task event value");
		return -1;
	}
}

int process_ev(emu *e)
{
	char category = e->ev->mcv[1];
	if (is_table_category(category)) {
		const subsystem_entry &entry = subsystems.entry[(unsigned char) category][(unsigned char) e->ev->mcv[2]];
		// Zero is the state of a pair that no row filled, for example a 'W' event with an unlisted
		// third character.
		if (entry.action == 0) {
			error("process_ev", "unknown Kordo subsystem event");
			return -1;
		}
		if (simple(e) != 0) {
			error("process_ev", "simple failed");
			return -1;
		}
		return 0;
	}
	switch (category) {
	case 'T':
		return pre_task(e);
	case 'Y':
		return pre_type(e);
	default:
		error("process_ev", "unknown Kordo event category");
		return -1;
	}
}

// ---- Breakdown ----

int breakdown_create(emu *e, kordo_emu &m)
{
	if (model_breakdown_create(e, "kordo-breakdown", "kordo.breakdown.sort", "model_kordo_breakdown_create", &m.breakdown,
	    &m.rows, &m.breakdownSort) != 0)
		return -1;
	for (cpu *c : e->sys.cpus) {
		// Virtual CPUs get no breakdown channels, so breakdown_connect must skip the same CPUs.
		if (c->isVirtual)
			continue;
		kordo_cpu *rec = kordo_c(c);
		if (model_tr_create(e, &rec->trch, &rec->trich, "kordo", c->gindex, "model_kordo_breakdown_create") != 0)
			return -1;
	}
	return 0;
}

int connect_cpu(emu *e, kordo_emu &m, cpu *c, int64_t i)
{
	kordo_cpu *rec = kordo_c(c);
	// The inputs are the outputs of this CPU's tracks, so the row follows what the CPU itself
	// shows, not one particular thread.
	chan *subsystem = track_get_output(&rec->tracks[CH_SUBSYSTEM]);
	chan *type = track_get_output(&rec->tracks[CH_TYPE]);
	chan *idle = track_get_output(&rec->tracks[CH_IDLE]);
	if (model_tr_connect(e, &rec->tr, &rec->tri, &rec->trch, &rec->trich, subsystem, type, idle, select_tr_kordo,
	    ST_UNKNOWN_SUBSYSTEM) != 0)
		return -1;
	return model_breakdown_output(e, m.breakdown, &m.breakdownSort, i, &rec->trich, breakdownType);
}

int breakdown_connect(emu *e, kordo_emu &m)
{
	// Counts physical CPUs only and so can differ from gindex: for a physical, a virtual and a
	// physical CPU the rows are 0 and 1. It has to stay below m.rows.
	int64_t i = 0;
	for (cpu *c : e->sys.cpus) {
		if (c->isVirtual)
			continue;
		if (connect_cpu(e, m, c, i) != 0) {
			error("model_kordo_breakdown_connect", "connect_cpu failed");
			return -1;
		}
		i++;
	}
	return 0;
}

int breakdown_finish(emu *e, kordo_emu &m)
{
	// Subsystem and idle labels go into one type because the second mux can output either, and the
	// task types are added to it as well. The short names appear in failure messages.
	const model_label_set sets[] = {{subsystem_labels, "ss"}, {idle_labels, "idle"}};
	return model_breakdown_finish(e, m.breakdown, m.rows, breakdownType, "CPU: Kordo Runtime/Idle/Task breakdown", sets,
	    sizeof(sets) / sizeof(sets[0]), info_of, "model_kordo_breakdown_finish");
}

int finish_vsq(emu *e, const char *name)
{
	vsq *q = recorder_find_vsq(&e->rec, name);
	// A missing trace and a missing event type both leave t null and share one message.
	vsc_type *t = q != nullptr ? vsc_find_type(&q->conf, vsq_type[CH_TYPE]) : nullptr;
	if (t == nullptr) {
		error("finish_vsq", "cannot find the task-type event type of trace %s", name);
		return -1;
	}
	return model_add_task_types(e, t, info_of, "finish_vsq");
}

chan *subsystem_of(thread *th)
{
	return &kordo_th(th)->ch[CH_SUBSYSTEM];
}

int end_lint(emu *e)
{
	return model_end_lint(e, subsystem_of, "kordo subsystems");
}

} // namespace

int model_kordo_probe(emu *e)
{
	return model_probe(&model_kordo, e);
}

int model_kordo_create(emu *e)
{
	if (model_channels_create(e, &model_kordo, &th_spec, &cpu_spec) != 0)
		return -1;
	// Made before breakdown_create, which stores its trace, row count and sort in it.
	state = std::make_unique<kordo_emu>();
	// One empty task_info per process, in the position that info_of looks up by gindex. Type and
	// task events fill it later.
	for (size_t i = 0; i < e->sys.procs.size(); i++)
		state->infos.push_back(std::make_unique<task_info>());
	if (e->args.breakdown && breakdown_create(e, *state) != 0) {
		error("model_kordo_create", "model_kordo_breakdown_create failed");
		return -1;
	}
	return 0;
}

int model_kordo_connect(emu *e)
{
	if (model_channels_connect(e, &model_kordo, &th_spec, &cpu_spec) != 0)
		return -1;
	// Comes after the model's own channels are connected, because connect_cpu takes its inputs
	// from the CPU tracks.
	if (e->args.breakdown && breakdown_connect(e, *state) != 0) {
		error("model_kordo_connect", "model_kordo_breakdown_connect failed");
		return -1;
	}
	// Gives every thread a starting idle state, so it counts as progressing until its first 'P'
	// event says otherwise.
	for (thread *th : e->sys.threads) {
		if (chan_set(&kordo_th(th)->ch[CH_IDLE], value_int64(ST_PROGRESSING)) != 0) {
			error("model_kordo_connect", "chan_set idle failed");
			return -1;
		}
	}
	// The default applies when the CPU's idle track has no input selected, so such a CPU shows as
	// resting. Virtual CPUs get it too.
	for (cpu *c : e->sys.cpus)
		kordo_c(c)->tracks[CH_IDLE].m.def_value = value_int64(ST_RESTING);
	return 0;
}

int model_kordo_event(emu *e)
{
	const char *mcv = e->ev->mcv;
	if (mcv[0] != '6') {
		error("model_kordo_event", "unexpected event model %c", mcv[0]);
		return -1;
	}
	LUMOEMU_DEBUG("model_kordo_event", "got kordo event %s", mcv);
	// Holds for every event of this model, including type declarations and ignored ones: none is
	// processed on an inactive thread.
	if (!e->th->isActive) {
		error("model_kordo_event", "current thread %d not active", e->th->tid);
		return -1;
	}
	if (process_ev(e) != 0) {
		error("model_kordo_event", "error processing Kordo event");
		return -1;
	}
	return 0;
}

int model_kordo_finish(emu *e)
{
	// Task types become known while events are read, so their labels can be added to the two
	// traces only now.
	if (finish_vsq(e, "thread") != 0) {
		error("model_kordo_finish", "finish_vsq thread failed");
		return -1;
	}
	if (finish_vsq(e, "cpu") != 0) {
		error("model_kordo_finish", "finish_vsq cpu failed");
		return -1;
	}
	if (e->args.breakdown && breakdown_finish(e, *state) != 0) {
		error("model_kordo_finish", "model_kordo_breakdown_finish failed");
		return -1;
	}
	// Subsystems left on a stack are an error only in linter mode and when e->finished is set;
	// otherwise they pass unreported.
	if (e->args.linterMode && e->finished && end_lint(e) != 0) {
		error("model_kordo_finish", "end_lint failed");
		return -1;
	}
	return 0;
}

} // namespace lumoemu
