// The OpenMP model 'P': the subsystems of an OpenMP runtime, the label of
// the task or worksharing construct being run and the id of the running
// task, per thread and per CPU, and with -b the per-CPU breakdown
// "openmp-breakdown" (the label where there is one, else the subsystem).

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

// These values index the parallel tables below as well as the ch and tracks arrays of the thread
// and CPU records.
enum {
	CH_SUBSYSTEM = 0,
	CH_LABEL = 1,
	CH_TASKID = 2,
	CH_MAX = 3,
};

// Follows the types 50 to 52 of the per-thread and per-CPU views; the breakdown trace uses it for
// its rows.
constexpr int breakdownType = 53;

// OpenMP tasks may run again and start over a running task (if0 tasks).
constexpr uint32_t openmpTaskFlags = TASK_FLAG_RESURRECT | TASK_FLAG_RELAX_NESTING;

// This and the tables down to cpu_track hold one entry per channel, in the order of the CH_
// values. The three channels are stacks, so ending a nested item brings back the one around it.
const char *const chan_name[CH_MAX] = {"subsystem", "label", "task ID"};
const int chan_stack[CH_MAX] = {1, 1, 1};
const int chan_dup[CH_MAX] = {1, 1, 1};
const int vsq_type[CH_MAX] = {50, 51, 52};
const char *const vsc_prefix[CH_MAX] = {"OpenMP subsystem", "OpenMP label", "OpenMP task ID"};
const int vst_flags[CH_MAX] = {VST_SKIPDUPNULL, VST_SKIPDUPNULL, VST_SKIPDUPNULL};

const vsc_label subsystem_labels[] = {
	{9, "Work-distribution: Distribute"},
	{10, "Work-distribution: Dynamic for chunk"},
	{11, "Work-distribution: Dynamic for initialization"},
	{12, "Work-distribution: Static for chunk"},
	{13, "Work-distribution: Section"},
	{14, "Work-distribution: Single"},
	{15, "Task: Allocation"},
	{16, "Task: Check deps"},
	{17, "Task: Duplicating"},
	{18, "Task: Releasing deps"},
	{19, "Task: Running task"},
	{20, "Task: Running task if0"},
	{21, "Task: Scheduling"},
	{22, "Task: Taskgroup"},
	{23, "Task: Taskwait"},
	{24, "Task: Taskwait deps"},
	{25, "Task: Taskyield"},
	{6, "Critical: Acquiring"},
	{7, "Critical: Releasing"},
	{8, "Critical: Section"},
	{1, "Barrier: Fork"},
	{2, "Barrier: Join"},
	{3, "Barrier: Plain"},
	{5, "Barrier: Task"},
	{4, "Barrier: Spin wait"},
	{26, "Runtime: Attached"},
	{27, "Runtime: Fork call"},
	{28, "Runtime: Initialization"},
	{29, "Runtime: Internal microtask"},
	{30, "Runtime: User microtask"},
	{31, "Runtime: Worker main loop"},
	{0, nullptr},
};
// Labels and task IDs have no fixed names. The task type names are known only after the events
// have been read, so finish_vsq adds them at the end; task IDs stay plain numbers.
const vsc_label *const vsc_labels[CH_MAX] = {subsystem_labels, nullptr, nullptr};

const int th_track[CH_MAX] = {TRACK_TH_ACT, TRACK_TH_ACT, TRACK_TH_ACT};
const int cpu_track[CH_MAX] = {TRACK_TH_RUN, TRACK_TH_RUN, TRACK_TH_RUN};

const vsq_spec openmp_vsq = {vsq_type, vsc_prefix, vst_flags, vsc_labels};
const model_chan_spec chan_spec = {CH_MAX, "openmp", chan_name, chan_stack, chan_dup, &openmp_vsq, th_track, cpu_track};

// ---- The subsystem table ----

struct subsystem_row {
	char category;
	char value;
	int32_t action;
	int32_t value_set;
};

constexpr subsystem_row subsystem_rows[] = {
	{'B', 'b', ACT_PUSH, 3},
	{'B', 'B', ACT_POP, 3},
	{'B', 'j', ACT_PUSH, 2},
	{'B', 'J', ACT_POP, 2},
	{'B', 'f', ACT_PUSH, 1},
	{'B', 'F', ACT_POP, 1},
	{'B', 't', ACT_PUSH, 5},
	{'B', 'T', ACT_POP, 5},
	// Spin waits are too frequent to show: 4 never appears.
	{'B', 's', ACT_IGNORE, 0},
	{'B', 'S', ACT_IGNORE, 0},
	{'I', 'a', ACT_PUSH, 6},
	{'I', 'A', ACT_POP, 6},
	{'I', 'r', ACT_PUSH, 7},
	{'I', 'R', ACT_POP, 7},
	{'I', '[', ACT_PUSH, 8},
	{'I', ']', ACT_POP, 8},
	{'W', 'd', ACT_PUSH, 9},
	{'W', 'D', ACT_POP, 9},
	{'W', 'y', ACT_PUSH, 11},
	{'W', 'Y', ACT_POP, 11},
	{'W', 'c', ACT_PUSH, 10},
	{'W', 'C', ACT_POP, 10},
	{'W', 's', ACT_PUSH, 12},
	{'W', 'S', ACT_POP, 12},
	{'W', 'e', ACT_PUSH, 13},
	{'W', 'E', ACT_POP, 13},
	{'W', 'i', ACT_PUSH, 14},
	{'W', 'I', ACT_POP, 14},
	{'T', 'a', ACT_PUSH, 15},
	{'T', 'A', ACT_POP, 15},
	{'T', 'c', ACT_PUSH, 16},
	{'T', 'C', ACT_POP, 16},
	{'T', 'd', ACT_PUSH, 17},
	{'T', 'D', ACT_POP, 17},
	{'T', 'r', ACT_PUSH, 18},
	{'T', 'R', ACT_POP, 18},
	{'T', '[', ACT_PUSH, 19},
	{'T', ']', ACT_POP, 19},
	{'T', 'i', ACT_PUSH, 20},
	{'T', 'I', ACT_POP, 20},
	{'T', 's', ACT_PUSH, 21},
	{'T', 'S', ACT_POP, 21},
	{'T', 'g', ACT_PUSH, 22},
	{'T', 'G', ACT_POP, 22},
	{'T', 't', ACT_PUSH, 23},
	{'T', 'T', ACT_POP, 23},
	{'T', 'w', ACT_PUSH, 24},
	{'T', 'W', ACT_POP, 24},
	{'T', 'y', ACT_PUSH, 25},
	{'T', 'Y', ACT_POP, 25},
	{'A', '[', ACT_PUSH, 26},
	{'A', ']', ACT_POP, 26},
	{'M', 'i', ACT_PUSH, 29},
	{'M', 'I', ACT_POP, 29},
	{'M', 'u', ACT_PUSH, 30},
	{'M', 'U', ACT_POP, 30},
	{'H', '[', ACT_PUSH, 31},
	{'H', ']', ACT_POP, 31},
	{'C', 'f', ACT_PUSH, 27},
	{'C', 'F', ACT_POP, 27},
	{'C', 'i', ACT_PUSH, 28},
	{'C', 'I', ACT_POP, 28},
};

// Expands the rows into a table indexed directly by category and value, built at compile time.
// Pairs without a row keep action 0, which process_ev takes as unknown.
struct subsystem_table {
	subsystem_entry entry[256][256] = {};

	constexpr subsystem_table()
	{
		// The casts matter where char is signed: a byte above 127 would otherwise become a
		// negative index.
		for (const subsystem_row &r : subsystem_rows)
			entry[(unsigned char) r.category][(unsigned char) r.value] = {CH_SUBSYSTEM, r.action, r.value_set};
	}
};

constexpr subsystem_table subsystems;

// Has to list each category used in subsystem_rows. One left out would fall through to the switch
// in process_ev and be refused as unknown.
constexpr category_set tableCategories = {'A', 'B', 'C', 'H', 'I', 'M', 'T', 'W'};

constexpr bool is_table_category(char c)
{
	return tableCategories.contains(c);
}

// ---- Records ----

struct openmp_thread : model_thread {
	// The tasks this thread is executing, passed to task_execute and task_end, which keep it in
	// step with the task ID channel.
	body_stack stack;
};

// The mux and its output serve the breakdown alone and are set up for physical CPUs only, when the
// breakdown is requested.
struct openmp_cpu : model_cpu {
	mux m;
	chan out;
};

struct openmp_emu {
	// One entry per process, indexed by its gindex, so task and type ids are looked up within
	// their own process.
	std::vector<std::unique_ptr<task_info>> infos;
	// Set by breakdown_create; null when no breakdown is requested.
	vsq *breakdown = nullptr;
	int64_t rows = 0;
	sort breakdownSort;
};

const model_thread_spec th_spec = {make_model_thread<openmp_thread>, &chan_spec, &model_openmp};
const model_cpu_spec cpu_spec = {make_model_cpu<openmp_cpu>, &chan_spec, &model_openmp};

// Built by model_openmp_create. Event handling, connect and finish reach the task records and
// breakdown data through it.
std::unique_ptr<openmp_emu> state;

openmp_thread *openmp_th(thread *th)
{
	return thread_model<openmp_thread>(th, 'P');
}

openmp_cpu *openmp_c(cpu *c)
{
	return cpu_model<openmp_cpu>(c, 'P');
}

// Needs gindex to lie below the number of processes, because model_openmp_create adds one entry
// for each.
task_info *info_of(proc *p)
{
	return state->infos[(size_t) p->gindex].get();
}

uint32_t payload_u32(const emu_ev *ev, size_t offset)
{
	// Copies the bytes so that the offset need not be aligned. The payload size has to be checked
	// by the caller beforehand.
	uint32_t v;
	memcpy(&v, ev->payload + offset, sizeof(v));
	return v;
}

// ---- Events ----

int simple(emu *e)
{
	// Finds the channel, action and value for the event's two letters: 'B' with 'j' pushes 2 on
	// the subsystem channel and 'B' with 'J' pops it.
	const subsystem_entry &entry = subsystems.entry[(unsigned char) e->ev->mcv[1]][(unsigned char) e->ev->mcv[2]];
	return model_simple(openmp_th(e->th)->ch.get(), chan_name, entry, "unknown openmp function event");
}

int pre_type(emu *e)
{
	return model_pre_type(e, info_of(e->pr));
}

// Starts ('x') or ends ('e') a task on the current thread, updating the task record, the ID
// channel and the label channel together. If task 9 starts inside task 7, the ID stack is 7, 9,
// and ending 9 shows 7 again.
int task_state(emu *e, char v)
{
	const emu_ev *ev = e->ev;
	if (ev->payloadSize < 4) {
		error("update_task", "missing task id in payload");
		return -1;
	}
	uint32_t taskid = payload_u32(ev, 0);
	if (taskid == 0) {
		error("update_task", "taskid cannot be 0");
		return -1;
	}
	// The task has to have been created earlier in the same process, though another thread may
	// have done it.
	task *t = task_find(info_of(e->pr), taskid);
	if (t == nullptr) {
		error("update_task", "cannot find task with id %u", taskid);
		return -1;
	}
	openmp_thread *rec = openmp_th(e->th);
	chan *id = &rec->ch[CH_TASKID];
	chan *label = &rec->ch[CH_LABEL];
	if (v == 'x') {
		// Runs before the channels change, so a task that may not start here leaves both stacks as
		// they were.
		if (task_execute(&rec->stack, t, 1) != 0) {
			error("update_task", "cannot change task state to running");
			return -1;
		}
		if (chan_push(id, value_int64(taskid)) != 0) {
			error("update_task", "chan_push taskid failed");
			return -1;
		}
		if (chan_push(label, value_int64(t->type->gid)) != 0) {
			error("update_task", "chan_push task label failed");
			return -1;
		}
		return 0;
	}
	if (task_end(&rec->stack, t, 1) != 0) {
		error("update_task", "cannot change task state to end");
		return -1;
	}
	// Popping names the value expected to be on top, so ends that do not match their starts are
	// detected.
	if (chan_pop(id, value_int64(taskid)) != 0) {
		error("update_task", "chan_pop taskid failed");
		return -1;
	}
	if (chan_pop(label, value_int64(t->type->gid)) != 0) {
		error("update_task", "chan_pop task label failed");
		return -1;
	}
	return 0;
}

// Handles task creation itself and leaves start and end to task_state. Creation changes no
// channel: a task shows up only once it runs.
int update_task(emu *e)
{
	const emu_ev *ev = e->ev;
	switch (ev->mcv[2]) {
	case 'c': {
		if (ev->payloadSize != 8) {
			error("update_task", "unexpected payload size");
			return -1;
		}
		// The payload is the task id followed by the type id, 4 bytes each. Zero is refused for
		// both.
		uint32_t taskid = payload_u32(ev, 0);
		uint32_t type_id = payload_u32(ev, 4);
		if (taskid == 0) {
			error("update_task", "taskid cannot be 0");
			return -1;
		}
		if (type_id == 0) {
			error("update_task", "typeid cannot be 0");
			return -1;
		}
		if (task_create(info_of(e->pr), type_id, taskid, openmpTaskFlags) != 0) {
			error("update_task", "task_create failed");
			return -1;
		}
		LUMOEMU_DEBUG("update_task", "task created with taskid %u", taskid);
		return 0;
	}
	case 'x':
	case 'e':
		return task_state(e, ev->mcv[2]);
	default:
		error("update_task", "unexpected task event value");
		return -1;
	}
}

int pre_task(emu *e)
{
	if (update_task(e) != 0) {
		error("pre_task", "cannot update task state");
		return -1;
	}
	return 0;
}

// Shows a worksharing construct on the same label channel as tasks. Inside a task, its label
// covers that of the task until the construct ends, while the task ID stays unchanged. The two
// kinds therefore have to nest properly.
int update_ws(emu *e)
{
	const emu_ev *ev = e->ev;
	char v = ev->mcv[2];
	if (v != 'x' && v != 'e') {
		error("update_ws", "unexpected ws event value %c", v);
		return -1;
	}
	if (ev->payloadSize < 4) {
		error("update_ws", "missing worksharing id in payload");
		return -1;
	}
	uint32_t type_id = payload_u32(ev, 0);
	if (type_id == 0) {
		error("update_ws", "worksharing type id cannot be 0");
		return -1;
	}
	// Worksharing constructs share the type table with tasks, but have no record of their own: the
	// payload gives the type id directly.
	task_type *type = task_type_find(info_of(e->pr), type_id);
	if (type == nullptr) {
		error("update_ws", "cannot find ws with type %u", type_id);
		return -1;
	}
	chan *label = &openmp_th(e->th)->ch[CH_LABEL];
	if (v == 'x') {
		if (chan_push(label, value_int64(type->gid)) != 0) {
			error("update_ws", "chan_push worksharing label failed");
			return -1;
		}
	} else if (chan_pop(label, value_int64(type->gid)) != 0) {
		error("update_ws", "chan_pop worksharing label failed");
		return -1;
	}
	return 0;
}

int pre_ws(emu *e)
{
	if (update_ws(e) != 0) {
		error("pre_ws", "cannot update worksharing channels");
		return -1;
	}
	return 0;
}

// Sends table categories to the subsystem channel and the other three to the handlers of types
// ('O'), tasks ('P') and worksharing ('Q').
int process_ev(emu *e)
{
	char category = e->ev->mcv[1];
	if (is_table_category(category)) {
		const subsystem_entry &entry = subsystems.entry[(unsigned char) category][(unsigned char) e->ev->mcv[2]];
		// Action 0 means that no row filled this pair, such as 'B' with an unlisted letter.
		// Ignored spin waits do have rows, so they are not unknown.
		if (entry.action == 0) {
			error("process_ev", "unknown openmp function event");
			return -1;
		}
		return simple(e);
	}
	switch (category) {
	case 'O':
		return pre_type(e);
	case 'P':
		return pre_task(e);
	case 'Q':
		return pre_ws(e);
	default:
		error("process_ev", "unknown event category");
		return -1;
	}
}

// ---- Breakdown ----

int breakdown_create(emu *e, openmp_emu &m)
{
	if (model_breakdown_create(e, "openmp-breakdown", "openmp.breakdown.sort", "model_openmp_breakdown_create", &m.breakdown,
	    &m.rows, &m.breakdownSort) != 0)
		return -1;
	for (cpu *c : e->sys.cpus) {
		if (c->isVirtual)
			continue;
		openmp_cpu *rec = openmp_c(c);
		chan_init(&rec->out, CHAN_SINGLE, "openmp.cpu%lli.breakdown.out", (long long) c->gindex);
		if (bay_register(&e->b, &rec->out) != 0) {
			error("model_openmp_breakdown_create", "bay_register out failed");
			return -1;
		}
	}
	return 0;
}

// Builds the breakdown value of one CPU: the label selects, and is also input 0, with the
// subsystem as input 1. With a label present the output is the label, otherwise the subsystem. The
// CPU's tracks must be connected already, which model_openmp_connect ensures.
int connect_cpu(emu *e, openmp_emu &m, cpu *c, int64_t i)
{
	openmp_cpu *rec = openmp_c(c);
	chan *subsystem = track_get_output(&rec->tracks[CH_SUBSYSTEM]);
	chan *label = track_get_output(&rec->tracks[CH_LABEL]);
	if (mux_init(&rec->m, &e->b, label, &rec->out, select_mux0, 2) != 0) {
		error("connect_cpu", "mux_init failed for mux0");
		return -1;
	}
	if (mux_set_input(&rec->m, 0, label) != 0) {
		error("connect_cpu", "mux_set_input label failed");
		return -1;
	}
	if (mux_set_input(&rec->m, 1, subsystem) != 0) {
		error("connect_cpu", "mux_set_input subsystem failed");
		return -1;
	}
	return model_breakdown_output(e, m.breakdown, &m.breakdownSort, i, &rec->out, breakdownType);
}

int breakdown_connect(emu *e, openmp_emu &m)
{
	// Counts physical CPUs only and so can differ from gindex: if the third of four CPUs is
	// virtual, the fourth gets row 2.
	int64_t i = 0;
	for (cpu *c : e->sys.cpus) {
		if (c->isVirtual)
			continue;
		if (connect_cpu(e, m, c, i) != 0) {
			error("model_openmp_breakdown_connect", "connect_cpu failed");
			return -1;
		}
		i++;
	}
	return 0;
}

// Completes the breakdown trace with both the subsystem names and the task type names, since a row
// can show either.
int breakdown_finish(emu *e, openmp_emu &m)
{
	const model_label_set sets[] = {{subsystem_labels, nullptr}};
	return model_breakdown_finish(e, m.breakdown, m.rows, breakdownType, "CPU: OpenMP Runtime/Label breakdown", sets,
	    sizeof(sets) / sizeof(sets[0]), info_of, "model_openmp_breakdown_finish");
}

// Adds the task types of all processes as value names of the label type in the named trace. Both
// the trace and the type have to exist; a missing one gives the same error.
int finish_vsq(emu *e, const char *name)
{
	vsq *q = recorder_find_vsq(&e->rec, name);
	vsc_type *t = q != nullptr ? vsc_find_type(&q->conf, vsq_type[CH_LABEL]) : nullptr;
	if (t == nullptr) {
		error("finish_vsq", "cannot find the label event type of trace %s", name);
		return -1;
	}
	return model_add_task_types(e, t, info_of, "finish_vsq");
}

// Passed to model_end_lint as a callback, so that the shared check can reach this model's channel.
chan *subsystem_of(thread *th)
{
	return &openmp_th(th)->ch[CH_SUBSYSTEM];
}

int end_lint(emu *e)
{
	return model_end_lint(e, subsystem_of, "openmp functions");
}

} // namespace

int model_openmp_probe(emu *e)
{
	return model_probe(&model_openmp, e);
}

// Creates the channels, then the state with one task record per process, and the breakdown last,
// because it writes into that state.
int model_openmp_create(emu *e)
{
	if (model_channels_create(e, &model_openmp, &th_spec, &cpu_spec) != 0)
		return -1;
	state = std::make_unique<openmp_emu>();
	for (size_t i = 0; i < e->sys.procs.size(); i++)
		state->infos.push_back(std::make_unique<task_info>());
	// breakdown_create needs the CPU records made by model_channels_create above.
	if (e->args.breakdown && breakdown_create(e, *state) != 0) {
		error("model_openmp_create", "model_openmp_breakdown_create failed");
		return -1;
	}
	return 0;
}

// The common channels come first, as the breakdown takes the outputs of their CPU tracks as its
// inputs.
int model_openmp_connect(emu *e)
{
	if (model_channels_connect(e, &model_openmp, &th_spec, &cpu_spec) != 0)
		return -1;
	if (e->args.breakdown && breakdown_connect(e, *state) != 0) {
		error("model_openmp_connect", "model_openmp_breakdown_connect failed");
		return -1;
	}
	return 0;
}

int model_openmp_event(emu *e)
{
	const char *mcv = e->ev->mcv;
	LUMOEMU_DEBUG("model_openmp_event", "in openmp_event");
	LUMOEMU_DEBUG("model_openmp_event", "got openmp event %s", mcv);
	if (mcv[0] != 'P') {
		error("model_openmp_event", "unexpected event model %c", mcv[0]);
		return -1;
	}
	// Stricter than the 'O' model, which refuses events only from a thread out of CPU: here the
	// thread has to be running.
	if (!e->th->isRunning) {
		error("model_openmp_event", "current thread %d not running", e->th->tid);
		return -1;
	}
	if (process_ev(e) != 0) {
		error("model_openmp_event", "error processing openmp event");
		return -1;
	}
	return 0;
}

// Runs after the events, when the task types are known, and writes their names to the thread, CPU
// and optional breakdown traces.
int model_openmp_finish(emu *e)
{
	if (finish_vsq(e, "thread") != 0) {
		error("model_openmp_finish", "finish_vsq thread failed");
		return -1;
	}
	if (finish_vsq(e, "cpu") != 0) {
		error("model_openmp_finish", "finish_vsq cpu failed");
		return -1;
	}
	if (e->args.breakdown && breakdown_finish(e, *state) != 0) {
		error("model_openmp_finish", "model_openmp_breakdown_finish failed");
		return -1;
	}
	// The lint check applies only to a finished emulation, because stopping early can leave
	// subsystems open legitimately.
	if (e->args.linterMode && e->finished && end_lint(e) != 0) {
		error("model_openmp_finish", "end_lint failed");
		return -1;
	}
	return 0;
}

} // namespace lumoemu
