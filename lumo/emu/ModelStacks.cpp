// The stack models of outside libraries: pindo 'D' (its runtime
// subsystems), MPI 'M' (the MPI function being executed), dorsk 'T' (its
// subsystems) and the kernel 'K' (context switches).  Each has one stack
// channel per thread, shown per thread and per CPU; an event pushes or
// pops one constant value.

#include <cstdint>
#include <cstring>

#include "CpuThread.hpp"
#include "DebugMessage.hpp"
#include "Emu.hpp"
#include "Messages.hpp"
#include "ModelCommon.hpp"
#include "Models.hpp"

namespace lumoemu {

namespace {

// Unlike the runtime model's, these tables only push and pop.
enum {
	// Numbering starts at 1 so that a zero-filled table slot matches none of these actions and
	// falls to the default branch of process.
	ACT_PUSH = 1,
	ACT_POP = 2,
	ACT_IGNORE = 3,
};

struct stack_entry {
	int32_t chan;
	int32_t action;
	int32_t value;
};

// One line of a model's description: the second and third characters of an event's mcv, the
// action, and the value that is pushed or handed to the pop. An enter row and its leave row must
// carry the same value_set.
struct stack_row {
	char category;
	char value;
	int32_t action;
	int32_t value_set;
};

// Every (category, value) pair of one model, so that an event resolves with
// one indexed read; zero entries are undefined events.
struct stack_table {
	// The empty initialiser matters: slots without a row keep action 0, which process reports as
	// an unknown event. Both dimensions are 256, so an index made from an unsigned char stays in
	// bounds.
	stack_entry entry[256][256] = {};

	// N is deduced from the row array, so a longer table needs no count to be updated. Two rows
	// with the same pair do not clash visibly: the later one overwrites the earlier.
	template <size_t N>
	constexpr explicit stack_table(const stack_row (&rows)[N])
	{
		// The row {'U', '[', ACT_PUSH, 2} fills entry['U']['['] with {0, ACT_PUSH, 2}. The casts
		// keep a char above 127 from becoming a negative index where char is signed.
		for (const stack_row &r : rows)
			entry[(unsigned char) r.category][(unsigned char) r.value] = {0, r.action, r.value_set};
	}
};

// ---- pindo ----

constexpr stack_row pindo_rows[] = {
	{'R', '[', ACT_PUSH, 1},
	{'R', ']', ACT_POP, 1},
	{'U', '[', ACT_PUSH, 2},
	{'U', ']', ACT_POP, 2},
	{'W', '[', ACT_PUSH, 3},
	{'W', ']', ACT_POP, 3},
	{'I', '[', ACT_PUSH, 4},
	{'I', ']', ACT_POP, 4},
	{'T', '[', ACT_PUSH, 5},
	{'T', ']', ACT_POP, 5},
	{'C', '[', ACT_PUSH, 6},
	{'C', ']', ACT_POP, 6},
	{'S', '[', ACT_PUSH, 7},
	{'S', ']', ACT_POP, 7},
	{'P', '[', ACT_PUSH, 8},
	{'P', ']', ACT_POP, 8},
};
// Being constexpr, the table is filled during compilation, so it is ready before the descriptions
// and specs below are initialised.
constexpr stack_table pindo_table(pindo_rows);

// The numbers must match the value_set column of pindo_rows, since the pushed value is what gets
// named. Value 0 is left to the terminating entry, so real values start at 1.
const vsc_label pindo_labels[] = {
	{1, "Dependencies: Registering task accesses"},
	{2, "Dependencies: Unregistering task accesses"},
	{3, "If0: Waiting for an If0 task"},
	{4, "If0: Executing an If0 task inline"},
	{5, "Taskwait: Taskwait"},
	{6, "Add Task: Creating a task"},
	{7, "Add Task: Submitting a task"},
	{8, "Spawn Function: Spawning a function"},
	{0, nullptr},
};

// ---- MPI ----

// Enter and leave events of each function, in value order.
constexpr stack_row mpi_rows[] = {
	{'U', 'i', ACT_PUSH, 1},
	{'U', 'I', ACT_POP, 1},
	{'U', 't', ACT_PUSH, 2},
	{'U', 'T', ACT_POP, 2},
	{'U', 'f', ACT_PUSH, 3},
	{'U', 'F', ACT_POP, 3},
	{'W', '[', ACT_PUSH, 4},
	{'W', ']', ACT_POP, 4},
	{'W', 'a', ACT_PUSH, 5},
	{'W', 'A', ACT_POP, 5},
	{'W', 'y', ACT_PUSH, 6},
	{'W', 'Y', ACT_POP, 6},
	{'W', 's', ACT_PUSH, 7},
	{'W', 'S', ACT_POP, 7},
	{'T', '[', ACT_PUSH, 8},
	{'T', ']', ACT_POP, 8},
	{'T', 'a', ACT_PUSH, 9},
	{'T', 'A', ACT_POP, 9},
	{'T', 'y', ACT_PUSH, 10},
	{'T', 'Y', ACT_POP, 10},
	{'T', 's', ACT_PUSH, 11},
	{'T', 'S', ACT_POP, 11},
	{'R', '[', ACT_PUSH, 12},
	{'R', ']', ACT_POP, 12},
	{'S', '[', ACT_PUSH, 13},
	{'S', ']', ACT_POP, 13},
	{'S', 'b', ACT_PUSH, 14},
	{'S', 'B', ACT_POP, 14},
	{'S', 'r', ACT_PUSH, 15},
	{'S', 'R', ACT_POP, 15},
	{'S', 's', ACT_PUSH, 16},
	{'S', 'S', ACT_POP, 16},
	{'R', 's', ACT_PUSH, 17},
	{'R', 'S', ACT_POP, 17},
	{'R', 'o', ACT_PUSH, 18},
	{'R', 'O', ACT_POP, 18},
	{'r', '[', ACT_PUSH, 19},
	{'r', ']', ACT_POP, 19},
	{'s', '[', ACT_PUSH, 20},
	{'s', ']', ACT_POP, 20},
	{'s', 'b', ACT_PUSH, 21},
	{'s', 'B', ACT_POP, 21},
	{'s', 'r', ACT_PUSH, 22},
	{'s', 'R', ACT_POP, 22},
	{'s', 's', ACT_PUSH, 23},
	{'s', 'S', ACT_POP, 23},
	{'r', 's', ACT_PUSH, 24},
	{'r', 'S', ACT_POP, 24},
	{'r', 'o', ACT_PUSH, 25},
	{'r', 'O', ACT_POP, 25},
	{'A', 'g', ACT_PUSH, 26},
	{'A', 'G', ACT_POP, 26},
	{'A', 'r', ACT_PUSH, 27},
	{'A', 'R', ACT_POP, 27},
	{'A', 'a', ACT_PUSH, 28},
	{'A', 'A', ACT_POP, 28},
	{'C', 'b', ACT_PUSH, 29},
	{'C', 'B', ACT_POP, 29},
	{'D', 'b', ACT_PUSH, 30},
	{'D', 'B', ACT_POP, 30},
	{'D', 'g', ACT_PUSH, 31},
	{'D', 'G', ACT_POP, 31},
	{'E', '[', ACT_PUSH, 32},
	{'E', ']', ACT_POP, 32},
	{'E', 's', ACT_PUSH, 33},
	{'E', 'S', ACT_POP, 33},
	{'E', 'b', ACT_PUSH, 34},
	{'E', 'B', ACT_POP, 34},
	{'D', 's', ACT_PUSH, 35},
	{'D', 'S', ACT_POP, 35},
	{'C', 's', ACT_PUSH, 36},
	{'C', 'S', ACT_POP, 36},
	{'C', 'e', ACT_PUSH, 37},
	{'C', 'E', ACT_POP, 37},
	{'a', 'g', ACT_PUSH, 38},
	{'a', 'G', ACT_POP, 38},
	{'a', 'r', ACT_PUSH, 39},
	{'a', 'R', ACT_POP, 39},
	{'a', 'a', ACT_PUSH, 40},
	{'a', 'A', ACT_POP, 40},
	{'c', 'b', ACT_PUSH, 41},
	{'c', 'B', ACT_POP, 41},
	{'d', 'b', ACT_PUSH, 42},
	{'d', 'B', ACT_POP, 42},
	{'d', 'g', ACT_PUSH, 43},
	{'d', 'G', ACT_POP, 43},
	{'e', '[', ACT_PUSH, 44},
	{'e', ']', ACT_POP, 44},
	{'e', 's', ACT_PUSH, 45},
	{'e', 'S', ACT_POP, 45},
	{'e', 'b', ACT_PUSH, 46},
	{'e', 'B', ACT_POP, 46},
	{'d', 's', ACT_PUSH, 47},
	{'d', 'S', ACT_POP, 47},
	{'c', 's', ACT_PUSH, 48},
	{'c', 'S', ACT_POP, 48},
	{'c', 'e', ACT_PUSH, 49},
	{'c', 'E', ACT_POP, 49},
};
// Case matters in both characters. "MWa" pushes 5 (MPI_Waitall) and "MWA" pops 5; category 'A'
// with 'r' gives 27 (MPI_Allreduce), while category 'a' with 'r' gives 39 (MPI_Iallreduce).
constexpr stack_table mpi_table(mpi_rows);

// A new function needs a label here and two rows in mpi_rows with the same number; nothing in this
// code checks that the two lists agree.
const vsc_label mpi_labels[] = {
	{1, "MPI_Init"},
	{2, "MPI_Init_thread"},
	{3, "MPI_Finalize"},
	{4, "MPI_Wait"},
	{5, "MPI_Waitall"},
	{6, "MPI_Waitany"},
	{7, "MPI_Waitsome"},
	{8, "MPI_Test"},
	{9, "MPI_Testall"},
	{10, "MPI_Testany"},
	{11, "MPI_Testsome"},
	{12, "MPI_Recv"},
	{13, "MPI_Send"},
	{14, "MPI_Bsend"},
	{15, "MPI_Rsend"},
	{16, "MPI_Ssend"},
	{17, "MPI_Sendrecv"},
	{18, "MPI_Sendrecv_replace"},
	{19, "MPI_Irecv"},
	{20, "MPI_Isend"},
	{21, "MPI_Ibsend"},
	{22, "MPI_Irsend"},
	{23, "MPI_Issend"},
	{24, "MPI_Isendrecv"},
	{25, "MPI_Isendrecv_replace"},
	{26, "MPI_Allgather"},
	{27, "MPI_Allreduce"},
	{28, "MPI_Alltoall"},
	{29, "MPI_Barrier"},
	{30, "MPI_Bcast"},
	{31, "MPI_Gather"},
	{32, "MPI_Reduce"},
	{33, "MPI_Reduce_scatter"},
	{34, "MPI_Reduce_scatter_block"},
	{35, "MPI_Scatter"},
	{36, "MPI_Scan"},
	{37, "MPI_Exscan"},
	{38, "MPI_Iallgather"},
	{39, "MPI_Iallreduce"},
	{40, "MPI_Ialltoall"},
	{41, "MPI_Ibarrier"},
	{42, "MPI_Ibcast"},
	{43, "MPI_Igather"},
	{44, "MPI_Ireduce"},
	{45, "MPI_Ireduce_scatter"},
	{46, "MPI_Ireduce_scatter_block"},
	{47, "MPI_Iscatter"},
	{48, "MPI_Iscan"},
	{49, "MPI_Iexscan"},
	{0, nullptr},
};

// ---- dorsk ----

constexpr stack_row dorsk_rows[] = {
	{'C', 'i', ACT_PUSH, 1},
	{'C', 'I', ACT_POP, 1},
	{'G', 'c', ACT_PUSH, 2},
	{'G', 'C', ACT_POP, 2},
	{'L', 'i', ACT_PUSH, 3},
	{'L', 'I', ACT_POP, 3},
	{'L', 'p', ACT_PUSH, 4},
	{'L', 'P', ACT_POP, 4},
	{'Q', 'a', ACT_PUSH, 5},
	{'Q', 'A', ACT_POP, 5},
	{'Q', 't', ACT_PUSH, 6},
	{'Q', 'T', ACT_POP, 6},
	{'R', 'c', ACT_PUSH, 7},
	{'R', 'C', ACT_POP, 7},
	{'R', 't', ACT_PUSH, 8},
	{'R', 'T', ACT_POP, 8},
	{'R', 'a', ACT_PUSH, 9},
	{'R', 'A', ACT_POP, 9},
	{'R', 's', ACT_PUSH, 10},
	{'R', 'S', ACT_POP, 10},
	{'T', 'c', ACT_PUSH, 11},
	{'T', 'C', ACT_POP, 11},
	{'T', 'w', ACT_PUSH, 12},
	{'T', 'W', ACT_POP, 12},
};
// For example "TRt" pushes 8, labelled as testing a request, and "TRT" pops that same 8.
constexpr stack_table dorsk_table(dorsk_rows);

// Written in this order: 8 before 7, as the visualiser's configurations
// list them.
const vsc_label dorsk_labels[] = {
	{1, "Communication: Issuing a non-blocking operation"},
	{2, "Global array: Checking pending requests"},
	{3, "Library code: Interface function"},
	{4, "Library code: Polling function"},
	{5, "Queue: Adding to a queue"},
	{6, "Queue: Transfering to global array"},
	{8, "Request: Testing a request"},
	{7, "Request: Processing a completed request"},
	{9, "Request: Testing all requests"},
	{10, "Request: Testing some requests"},
	{11, "Ticket: Creating a ticket"},
	{12, "Ticket: Waiting a ticket"},
	{0, nullptr},
};

// ---- kernel ----

constexpr int64_t ST_CSOUT = 3;

// The kernel model has one state only, so its stack holds nothing but ST_CSOUT and is empty while
// the thread is on a CPU.
const vsc_label kernel_labels[] = {{ST_CSOUT, "Context switch: Out of the CPU"}, {0, nullptr}};

// ---- The shared shape ----

// One model: its single channel, how it appears, and its messages.
struct stack_model {
	// Supplies the id that event compares with mcv[0], the key thread_chan uses to find the
	// model's data, and the name read by stack_spec.
	const model_spec *model;
	const char *chan_name;
	int vsq_type;
	const char *vsc_prefix;
	int th_track;
	const vsc_label *labels;
	// Must be set for any model that goes through event, because process reads it without a null
	// test.
	const stack_table *table;
	// Null: every category goes to the table.
	const char *categories;
	// Passed as the function name of log messages, so that the shared code reports under the name
	// of the model's own operation.
	const char *event_fn;
	const char *in_debug;
	// Used directly as a format string with mcv as its argument, so it must contain exactly one
	// %s.
	const char *got_debug;
	const char *unknown_category;
	const char *unknown_event;
	const char *failed;
	const char *finish_fn;
	// Also a format string: it takes two ints, first the thread id and then the number of values
	// left on the stack.
	const char *lint_text;
};

// The channels and records of one model, built from its
// description; they must outlive the emulator's records.
struct stack_spec {
	// The arrays here have one element because the model has one channel, matching the count 1
	// given to chan. A second channel would need every array and that count to grow together.
	const char *chan_name[1];
	// Marks the channel as a stack, which process relies on when it pushes and pops and finish
	// when it reads data.stack.n.
	int chan_stack[1] = {1};
	int vsq_type[1];
	const char *vsc_prefix[1];
	int vst_flags[1] = {VST_SKIPDUP};
	const vsc_label *vsc_labels[1];
	int th_track[1];
	int cpu_track[1] = {TRACK_TH_RUN};
	// The four records below hold pointers into this same object: vsq to the arrays above, chan to
	// vsq and the arrays, th and cpu to chan.
	vsq_spec vsq;
	model_chan_spec chan;
	model_thread_spec th;
	model_cpu_spec cpu;

	// Reads m.model->name while globals are being initialised, so the model_spec, defined in
	// another source file, has to be constant-initialised to hold its name by then.
	explicit stack_spec(const stack_model &m)
		: chan_name{m.chan_name}, vsq_type{m.vsq_type}, vsc_prefix{m.vsc_prefix}, vsc_labels{m.labels},
		  th_track{m.th_track}, vsq{vsq_type, vsc_prefix, vst_flags, vsc_labels},
		  chan{1, m.model->name, chan_name, chan_stack, nullptr, &vsq, th_track, cpu_track},
		  th{make_model_thread<model_thread>, &chan, m.model}, cpu{make_model_cpu<model_cpu>, &chan, m.model}
	{
	}

	// A copy would keep pointers to the arrays and records of the object it was copied from, so
	// copying is ruled out.
	stack_spec(const stack_spec &) = delete;
	stack_spec &operator=(const stack_spec &) = delete;
};

// The category string must list every category used in pindo_rows. A row added under a new letter
// but not listed here would be rejected by event before the table is read.
const stack_model pindo = {&model_pindo, "subsystem", 30, "PINDO subsystem", TRACK_TH_ACT, pindo_labels, &pindo_table,
	"CIPRSTUW", "model_pindo_event", "in pindo_event", "got pindo event %s", "unknown PINDO event category",
	"unknown PINDO subsystem event", "error processing PINDO event", "model_pindo_finish",
	"thread %d ended with %d stacked pindo subsystems"};
// Without a category string, a bad category and a bad value both end in an empty table slot and
// give the same "unknown mpi function event" message.
const stack_model mpi = {&model_mpi, "function", 25, "MPI function", TRACK_TH_RUN, mpi_labels, &mpi_table, nullptr,
	"model_mpi_event", "in mpi_event", "got mpi event %s", nullptr, "unknown mpi function event",
	"error processing mpi event", "model_mpi_finish", "thread %d ended with %d stacked mpi functions"};
const stack_model dorsk = {&model_dorsk, "subsystem", 20, "DORSK subsystem", TRACK_TH_ACT, dorsk_labels, &dorsk_table,
	nullptr, "model_dorsk_event", "in dorsk_event", "got dorsk event %s", nullptr, "unknown DORSK subsystem event",
	"error processing DORSK event", "model_dorsk_finish", "thread %d ended with %d stacked dorsk subsystems"};
// The table, error texts and finish fields are null because this model is handled by
// kernel_process and has no finish operation. It must not be passed to event or finish, which
// would use those null fields.
const stack_model kernel = {&model_kernel, "context_switch", 45, "Kernel context switch", TRACK_TH_ANY, kernel_labels,
	nullptr, nullptr, "model_kernel_event", "in kernel_event", "got kernel event %s", nullptr, nullptr, nullptr,
	nullptr, nullptr};

// Each spec is built from the description above it and has static storage, which gives its records
// the lifetime they need.
const stack_spec pindo_spec(pindo);
const stack_spec mpi_spec(mpi);
const stack_spec dorsk_spec(dorsk);
const stack_spec kernel_spec(kernel);

// Index 0 is the model's only channel. The type model_thread must be the one stack_spec gives to
// make_model_thread, as the lookup by id relies on it.
chan *thread_chan(const stack_model &m, thread *th)
{
	return &thread_model<model_thread>(th, m.model->id)->ch[0];
}

// "model_<name>_<operation>", for the messages of the shared operations.
int probe(const stack_model &m, emu *e)
{
	return model_probe(m.model, e);
}

// Create and connect must receive the same spec, so that both work from one description of the
// channels.
int create(const stack_model &m, const stack_spec &s, emu *e)
{
	return model_channels_create(e, m.model, &s.th, &s.cpu);
}

int connect(const stack_model &m, const stack_spec &s, emu *e)
{
	return model_channels_connect(e, m.model, &s.th, &s.cpu);
}

// Resolves the event by its second and third characters and applies the result to the current
// thread's channel. The caller has already checked the model id and the thread state.
int process(const stack_model &m, emu *e)
{
	const char *mcv = e->ev->mcv;
	const stack_entry &entry = m.table->entry[(unsigned char) mcv[1]][(unsigned char) mcv[2]];
	chan *ch = thread_chan(m, e->th);
	switch (entry.action) {
	case ACT_PUSH:
		if (chan_push(ch, value_int64(entry.value)) != 0) {
			error("process_ev", "chan_push failed");
			return -1;
		}
		return 0;
	// The pop names the value it expects to remove, the one the matching enter event pushed,
	// rather than just dropping the top.
	case ACT_POP:
		if (chan_pop(ch, value_int64(entry.value)) != 0) {
			error("process_ev", "chan_pop failed");
			return -1;
		}
		return 0;
	case ACT_IGNORE:
		return 0;
	// Reached for slots that no row filled, whose action is 0.
	default:
		error("process_ev", "%s", m.unknown_event);
		return -1;
	}
}

// The shared handler of the pindo, MPI and dorsk models. Its checks go from general to specific
// and each failure returns before the channel is touched.
int event(const stack_model &m, emu *e)
{
	const char *mcv = e->ev->mcv;
	LUMOEMU_DEBUG(m.event_fn, "%s", m.in_debug);
	LUMOEMU_DEBUG(m.event_fn, m.got_debug, mcv);
	if (mcv[0] != m.model->id) {
		error(m.event_fn, "unexpected event model %c", mcv[0]);
		return -1;
	}
	// Events of these models come from code the thread itself executes, so one from a thread that
	// is not running means an inconsistent trace.
	if (!e->th->isRunning) {
		error(m.event_fn, "current thread %d not running", e->th->tid);
		return -1;
	}
	// The explicit test for '\0' is needed because strchr also finds the terminator and would
	// accept an empty category. With pindo, "DX[" stops here, while "DRx" passes and fails in
	// process as an unknown event.
	if (m.categories != nullptr && (mcv[1] == '\0' || strchr(m.categories, mcv[1]) == nullptr)) {
		error("process_ev", "%s", m.unknown_category);
		error(m.event_fn, "%s", m.failed);
		return -1;
	}
	if (process(m, e) != 0) {
		error(m.event_fn, "%s", m.failed);
		return -1;
	}
	return 0;
}

// Checks that every enter event was matched by a leave event. A nonzero depth counts as an error
// only in linter mode and once the emulation has finished; otherwise open entries are accepted and
// 0 is returned.
int finish(const stack_model &m, emu *e)
{
	if (!e->args.linterMode || !e->finished)
		return 0;
	int ret = 0;
	// The loop goes on after a failure so that each offending thread gets its own message; one
	// summary follows.
	for (thread *th : e->sys.threads) {
		int64_t depth = thread_chan(m, th)->data.stack.n;
		if (depth != 0) {
			error("end_lint", m.lint_text, th->tid, (int) depth);
			ret = -1;
		}
	}
	if (ret != 0)
		error(m.finish_fn, "end_lint failed");
	return ret;
}

// Handles "KCO" (out of the CPU) and "KCI" (back in). Each keeps two things in step: the thread's
// isOutOfCpu flag and the ST_CSOUT value on its stack.
int kernel_process(emu *e)
{
	const char *mcv = e->ev->mcv;
	if (mcv[1] != 'C') {
		error("process_ev", "unknown Kernel event category");
		return -1;
	}
	chan *ch = thread_chan(kernel, e->th);
	switch (mcv[2]) {
	case 'O':
		// The flag changes before the push, so it stays changed even when the push fails and the
		// event returns -1.
		e->th->isOutOfCpu = 1;
		if (chan_push(ch, value_int64(ST_CSOUT)) != 0) {
			error("context_switch", "chan_push failed");
			error("process_ev", "context_switch failed");
			return -1;
		}
		return 0;
	// Reverses case 'O': after "KCO" then "KCI" the flag is 0 and the stack is back to its former
	// depth.
	case 'I':
		e->th->isOutOfCpu = 0;
		if (chan_pop(ch, value_int64(ST_CSOUT)) != 0) {
			error("context_switch", "chan_pop failed");
			error("process_ev", "context_switch failed");
			return -1;
		}
		return 0;
	default:
		error("context_switch", "unknown context switch event");
		error("process_ev", "context_switch failed");
		return -1;
	}
}

} // namespace

// The wrappers from here on give the shared functions the plain emu * signature that the
// model_spec entries hold, each binding its model's description and, for create and connect, its
// spec.
int model_pindo_probe(emu *e)
{
	return probe(pindo, e);
}

int model_pindo_create(emu *e)
{
	return create(pindo, pindo_spec, e);
}

int model_pindo_connect(emu *e)
{
	return connect(pindo, pindo_spec, e);
}

int model_pindo_event(emu *e)
{
	return event(pindo, e);
}

int model_pindo_finish(emu *e)
{
	return finish(pindo, e);
}

int model_mpi_probe(emu *e)
{
	return probe(mpi, e);
}

int model_mpi_create(emu *e)
{
	return create(mpi, mpi_spec, e);
}

int model_mpi_connect(emu *e)
{
	return connect(mpi, mpi_spec, e);
}

int model_mpi_event(emu *e)
{
	return event(mpi, e);
}

int model_mpi_finish(emu *e)
{
	return finish(mpi, e);
}

int model_dorsk_probe(emu *e)
{
	return probe(dorsk, e);
}

int model_dorsk_create(emu *e)
{
	return create(dorsk, dorsk_spec, e);
}

int model_dorsk_connect(emu *e)
{
	return connect(dorsk, dorsk_spec, e);
}

int model_dorsk_event(emu *e)
{
	return event(dorsk, e);
}

int model_dorsk_finish(emu *e)
{
	return finish(dorsk, e);
}

int model_kernel_probe(emu *e)
{
	return probe(kernel, e);
}

// Channel creation and connection are shared with the other stack models; only event handling
// differs for the kernel.
int model_kernel_create(emu *e)
{
	return create(kernel, kernel_spec, e);
}

int model_kernel_connect(emu *e)
{
	return connect(kernel, kernel_spec, e);
}

// No thread-state test: a thread leaves its CPU while running and comes
// back to it while not.
int model_kernel_event(emu *e)
{
	const char *mcv = e->ev->mcv;
	LUMOEMU_DEBUG("model_kernel_event", "in kernel_event");
	LUMOEMU_DEBUG("model_kernel_event", "got kernel event %s", mcv);
	if (mcv[0] != 'K') {
		error("model_kernel_event", "unexpected event model %c", mcv[0]);
		return -1;
	}
	if (kernel_process(e) != 0) {
		error("model_kernel_event", "error processing Kernel event");
		return -1;
	}
	return 0;
}

} // namespace lumoemu
