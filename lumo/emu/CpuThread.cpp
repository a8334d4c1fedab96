/*
 * Keeps the emulated state of threads and CPUs and feeds it through value channels into the
 * visualiser traces. Thread operations store the new state or CPU and set the thread's own
 * channels; changes to a CPU's thread list end in cpu_update, which recounts the threads and sets
 * the CPU's channels. system_init_end_emulation names the channels first, then system_connect
 * opens both traces and registers the channels. Models add their records with the create functions
 * and wire them up with the connect functions. The CPU side reads channels held in the thread
 * records, so those must exist before model_cpu_connect.
 */
#include "CpuThread.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "DebugMessage.hpp"
#include "Emu.hpp"
#include "Messages.hpp"

namespace lumoemu {

const char *const state_name[] = {
	"Unknown", "Running", "Paused", "Dead", "Cooling", "Warming",
};

namespace {

// Must equal the number of entries in state_name, since thread_state_labels reads that many.
constexpr int numStates = 6;

// The three thread tables run in parallel and are indexed by the TH_CHAN constants, so a new
// channel needs an entry at the same position in each, and a title in thread_create_vsc_types.
const char *const thread_chan_name[TH_CHAN_MAX] = {"cpu_gindex", "tid_active", "state"};
const int thread_chan_type[TH_CHAN_MAX] = {6, 2, 4};
const int thread_chan_flags[TH_CHAN_MAX] = {VST_NEXT, 0, VST_SKIPDUP};

// Indexed by the CPU_CHAN constants, in step with the type and flag tables below.
const char *const cpu_chan_name[CPU_CHAN_MAX] = {"nrunning", "pid_running", "tid_running", "th_running", "th_active"};
// -1: not written.
const int cpu_chan_type[CPU_CHAN_MAX] = {3, 1, 2, -1, -1};
const int cpu_chan_flags[CPU_CHAN_MAX] = {VST_ZERO, 0, 0, 0, 0};

// Row labels, as the row file holds them.
constexpr size_t maxRowLabel = 128;

const char *const vsc_suffix[TRACK_TH_MAX] = {"", "of the RUNNING thread", "of the ACTIVE thread"};

value int_or_null(bool present, int64_t v)
{
	// When present is false, v is ignored, so callers can pass a dummy 0 without it reaching a
	// channel.
	return present ? value_int64(v) : value_null();
}

} // namespace

// ---- Threads ----

int thread_init_end(thread *th)
{
	for (int i = 0; i < TH_CHAN_MAX; i++)
		chan_init(&th->chans[i], CHAN_SINGLE, "thread%" PRId64 ".%s", th->gindex, thread_chan_name[i]);
	// thread_set_state writes this channel on every state change. A move between two active states
	// repeats the tid, and one between two inactive states repeats null, so repeats have to be
	// tolerated here.
	th->chans[TH_CHAN_TID].ignore_duplicates = 1;
	return 0;
}

// Stores the state, derives the two flags from it and sets the state and tid channels. The CPU's
// counts are not touched: they stay as they were until cpu_update walks the list again, so a
// caller has to run that afterwards for the thread's CPU.
int thread_set_state(thread *th, int state)
{
	if (th->current == nullptr) {
		error("thread_set_state", "thread %d doesn't have a CPU", th->tid);
		return -1;
	}
	th->state = state;
	th->isRunning = thread_state_is_running(state);
	th->isActive = thread_state_is_active(state);
	if (chan_set(&th->chans[TH_CHAN_STATE], value_int64(state)) != 0) {
		error("thread_set_state", "chan_set() failed");
		return -1;
	}
	if (chan_set(&th->chans[TH_CHAN_TID], int_or_null(th->isActive, th->tid)) != 0) {
		error("thread_set_state", "chan_set() failed");
		return -1;
	}
	return 0;
}

// Changes only the thread's side, its CPU pointer and channel. The lists of the two CPUs are moved
// separately by cpu_migrate_thread.
int thread_migrate_cpu(thread *th, cpu *c)
{
	if (th->current == nullptr) {
		error("thread_migrate_cpu", "thread %d doesn't have a CPU", th->tid);
		return -1;
	}
	LUMOEMU_DEBUG("thread_migrate_cpu", "thread%" PRId64 " migrates to cpu%" PRId64, th->gindex, c->gindex);
	// To its own CPU (a remote affinity change may name it): the channel
	// would get its own value again, which it refuses.
	if (th->current == c)
		return 0;
	th->current = c;
	if (chan_set(&th->chans[TH_CHAN_CPU], value_int64(c->gindex)) != 0) {
		error("thread_migrate_cpu", "chan_set failed");
		return -1;
	}
	return 0;
}

// Only for a thread without a CPU; one that already has a CPU has to go through thread_migrate_cpu
// or be unset first.
int thread_set_cpu(thread *th, cpu *c)
{
	if (th->current != nullptr) {
		error("thread_set_cpu", "thread %d already has a CPU", th->tid);
		return -1;
	}
	th->current = c;
	if (chan_set(&th->chans[TH_CHAN_CPU], value_int64(c->gindex)) != 0) {
		error("thread_set_cpu", "chan_set failed");
		return -1;
	}
	return 0;
}

int thread_unset_cpu(thread *th)
{
	if (th->current == nullptr) {
		error("thread_unset_cpu", "thread %d doesn't have a CPU", th->tid);
		return -1;
	}
	LUMOEMU_DEBUG("thread_unset_cpu", "thread%" PRId64 " unsets cpu", th->gindex);
	th->current = nullptr;
	if (chan_set(&th->chans[TH_CHAN_CPU], value_null()) != 0) {
		error("thread_unset_cpu", "chan_set failed");
		return -1;
	}
	return 0;
}

// ---- CPUs ----

int cpu_init_end(cpu *c)
{
	// The global index becomes part of the channel names and later the row in the trace, so it
	// must be assigned before this point.
	if (c->gindex < 0) {
		error("cpu_init_end", "cpu gindex not set");
		return -1;
	}
	if (c->owner == nullptr) {
		error("cpu_init_end", "cpu loom not set");
		return -1;
	}
	for (int i = 0; i < CPU_CHAN_MAX; i++) {
		chan_init(&c->chans[i], CHAN_SINGLE, "cpu%" PRId64 ".%s", c->gindex, cpu_chan_name[i]);
		// cpu_update sets all the channels on each call, although often just one value has
		// changed, so repeats must be accepted.
		c->chans[i].ignore_duplicates = 1;
	}
	return 0;
}

int system_init_end_emulation(system &sys)
{
	for (thread *th : sys.threads) {
		if (thread_init_end(th) != 0) {
			error("init_end_system", "thread_init_end failed");
			return -1;
		}
	}
	for (cpu *c : sys.cpus) {
		if (cpu_init_end(c) != 0) {
			error("init_end_system", "cpu_init_end failed");
			return -1;
		}
	}
	return 0;
}

// Recounts everything from the thread list instead of adjusting counters, so it gives the right
// result after any list or state change. The fields and channels are written only after the check
// for physical CPUs has passed.
int cpu_update(cpu *c)
{
	size_t running = 0;
	size_t active = 0;
	thread *lastRunning = nullptr;
	thread *lastActive = nullptr;
	for (thread *th = c->thFirst; th != nullptr; th = th->cpuNext) {
		if (th->state == TH_ST_RUNNING) {
			running++;
			lastRunning = th;
		}
		if (thread_state_is_active(th->state)) {
			active++;
			lastActive = th;
		}
	}
	if (running > 1 && !c->isVirtual) {
		error("cpu_update", "physical cpu %s has %zd threads running at the same time", c->name.c_str(), (ssize_t) running);
		return -1;
	}
	c->nrunning = running;
	c->nactive = active;
	// The pointer is set only when the thread is unambiguous. A virtual CPU with two running
	// threads gets nrunning 2 and a null thRunning, so its tid, pid and th_running channels become
	// null.
	c->thRunning = (running == 1) ? lastRunning : nullptr;
	c->thActive = (active == 1) ? lastActive : nullptr;

	thread *r = c->thRunning;
	if (chan_set(&c->chans[CPU_CHAN_TID], int_or_null(r != nullptr, r ? r->tid : 0)) != 0) {
		error("cpu_update", "chan_set tid failed");
		return -1;
	}
	if (chan_set(&c->chans[CPU_CHAN_PID], int_or_null(r != nullptr, r ? r->owner->pid : 0)) != 0) {
		error("cpu_update", "chan_set pid failed");
		return -1;
	}
	// This global index is what the models' CPU tracks select by: model_cpu_connect hands them
	// this channel together with the thread channels ordered by the same index.
	value gid = int_or_null(r != nullptr, r ? r->gindex : 0);
	LUMOEMU_DEBUG("cpu_update", "cpu%" PRId64 " sets th_running to %s", c->gindex, value_str(gid));
	if (chan_set(&c->chans[CPU_CHAN_THRUN], gid) != 0) {
		error("cpu_update", "chan_set gid_running failed");
		return -1;
	}
	if (chan_set(&c->chans[CPU_CHAN_NRUN], value_int64((int64_t) running)) != 0) {
		error("cpu_update", "chan_set nth_running failed");
		return -1;
	}
	thread *a = c->thActive;
	if (chan_set(&c->chans[CPU_CHAN_THACT], int_or_null(a != nullptr, a ? a->gindex : 0)) != 0) {
		error("cpu_update", "chan_set gid_active failed");
		return -1;
	}
	return 0;
}

namespace {

// Walks the list of c alone; a thread linked into another CPU's list is not noticed here.
bool cpu_has_thread(const cpu *c, const thread *th)
{
	for (const thread *t = c->thFirst; t != nullptr; t = t->cpuNext)
		if (t == th)
			return true;
	return false;
}

// The thread must be in the list of c: a missing neighbour is taken to mean that it is the first
// or last one, and the head or tail of c is moved accordingly. nthreads is left to the caller.
void cpu_unlink(cpu *c, thread *th)
{
	if (th->cpuPrev != nullptr)
		th->cpuPrev->cpuNext = th->cpuNext;
	else
		c->thFirst = th->cpuNext;
	if (th->cpuNext != nullptr)
		th->cpuNext->cpuPrev = th->cpuPrev;
	else
		c->thLast = th->cpuPrev;
	th->cpuPrev = th->cpuNext = nullptr;
}

// Overwrites both links, so the thread must not be in any list at this point.
void cpu_append(cpu *c, thread *th)
{
	th->cpuPrev = c->thLast;
	th->cpuNext = nullptr;
	if (c->thLast != nullptr)
		c->thLast->cpuNext = th;
	else
		c->thFirst = th;
	c->thLast = th;
}


} // namespace

// Puts the thread at the end of the list and refreshes the CPU. A thread has a single pair of
// links, so it must have left its previous CPU's list before. Its own CPU pointer is set
// elsewhere, by thread_set_cpu or thread_migrate_cpu.
int cpu_add_thread(cpu *c, thread *th)
{
	if (cpu_has_thread(c, th)) {
		error("cpu_add_thread", "thread %d already assigned to %s", th->tid, c->name.c_str());
		return -1;
	}
	cpu_append(c, th);
	c->nthreads++;
	if (cpu_update(c) != 0) {
		error("cpu_add_thread", "cpu_update failed");
		return -1;
	}
	return 0;
}

int cpu_remove_thread(cpu *c, thread *th)
{
	// Checked before unlinking, because cpu_unlink on a thread from elsewhere would change the
	// head or tail of the wrong list.
	if (!cpu_has_thread(c, th)) {
		error("cpu_remove_thread", "cannot remove missing thread %d from cpu %s", th->tid, c->name.c_str());
		return -1;
	}
	cpu_unlink(c, th);
	c->nthreads--;
	if (cpu_update(c) != 0) {
		error("cpu_remove_thread", "cpu_update failed");
		return -1;
	}
	return 0;
}


int cpu_migrate_thread(cpu *c, thread *th, cpu *newcpu)
{
	// Within one CPU the thread moves to the end of the list and the CPU is
	// updated once: a removal and an addition would set its channels twice
	// in one event, which they refuse.
	if (c == newcpu) {
		if (!cpu_has_thread(c, th)) {
			error("cpu_remove_thread", "cannot remove missing thread %d from cpu %s", th->tid, c->name.c_str());
			error("cpu_migrate_thread", "cannot remove thread %d from %s", th->tid, c->name.c_str());
			return -1;
		}
		// Neither step touches nthreads, which stays correct because the thread remains on the
		// same CPU.
		cpu_unlink(c, th);
		cpu_append(c, th);
		if (cpu_update(c) != 0) {
			error("cpu_add_thread", "cpu_update failed");
			error("cpu_migrate_thread", "cannot add thread %d to %s", th->tid, newcpu->name.c_str());
			return -1;
		}
		return 0;
	}
	// Removal comes first because the thread's links can serve only one list. Each CPU is updated
	// once, so each one's channels are set once.
	if (cpu_remove_thread(c, th) != 0) {
		error("cpu_migrate_thread", "cannot remove thread %d from %s", th->tid, c->name.c_str());
		return -1;
	}
	if (cpu_add_thread(newcpu, th) != 0) {
		error("cpu_migrate_thread", "cannot add thread %d to %s", th->tid, newcpu->name.c_str());
		return -1;
	}
	return 0;
}

// ---- Connection to the traces ----

int thread_connect(thread *th, bay *b, recorder *rec)
{
	if (!th->isInit) {
		error("thread_connect", "thread is not initialized");
		return -1;
	}
	// system_connect must already have added this trace, since it is looked up by name.
	vsq *q = recorder_find_vsq(rec, "thread");
	if (q == nullptr) {
		error("thread_connect", "cannot find thread vsq");
		return -1;
	}
	for (int i = 0; i < TH_CHAN_MAX; i++) {
		if (bay_register(b, &th->chans[i]) != 0) {
			error("thread_connect", "bay_register failed");
			return -1;
		}
	}
	for (int i = 0; i < TH_CHAN_MAX; i++) {
		if (vst_register(&q->body, th->gindex, thread_chan_type[i], b, &th->chans[i], thread_chan_flags[i]) != 0) {
			error("thread_connect", "vst_register failed");
			return -1;
		}
	}
	return 0;
}

namespace {

int cpu_connect(cpu *c, bay *b, recorder *rec)
{
	if (!c->isInit) {
		error("cpu_connect", "cpu not initialized");
		return -1;
	}
	vsq *q = recorder_find_vsq(rec, "cpu");
	if (q == nullptr) {
		error("cpu_connect", "cannot find cpu vsq");
		return -1;
	}
	// th_running and th_active are registered too, although they have no event type: th_running
	// drives the CPU tracks of the models.
	for (int i = 0; i < CPU_CHAN_MAX; i++) {
		if (bay_register(b, &c->chans[i]) != 0) {
			error("cpu_connect", "bay_register failed");
			return -1;
		}
	}
	for (int i = 0; i < CPU_CHAN_MAX; i++) {
		if (cpu_chan_type[i] < 0)
			continue;
		if (vst_register(&q->body, c->gindex, cpu_chan_type[i], b, &c->chans[i], cpu_chan_flags[i]) != 0) {
			error("cpu_connect", "vst_register failed");
			return -1;
		}
	}
	return 0;
}

int create_values(vsc_type *t, const vsc_label *labels)
{
	if (labels == nullptr)
		return 0;
	// The table has no length; the entry with a null label ends it, so a table without one would
	// be read past its end.
	for (const vsc_label *l = labels; l->label != nullptr; l++) {
		if (vsc_add_value(t, (int) l->value, l->label) == nullptr) {
			error("create_values", "vsc_add_value failed");
			return -1;
		}
	}
	return 0;
}

// One slot more than there are states, for the terminating entry. The array is static because
// callers receive a pointer to it.
vsc_label state_labels[numStates + 1];

const vsc_label *thread_state_labels()
{
	for (int i = 0; i < numStates; i++)
		state_labels[i] = {i, state_name[i]};
	state_labels[numStates] = {0, nullptr};
	return state_labels;
}

int thread_create_vsc_types(vsc *conf)
{
	// Only the state has fixed value labels. The names for the CPU affinity depend on the system
	// and are added by system_connect.
	const vsc_label *const labels[TH_CHAN_MAX] = {nullptr, nullptr, thread_state_labels()};
	// The thread trace's own types have fixed titles, not mode suffixes.
	static const char *const titles[TH_CHAN_MAX] = {"Thread: CPU affinity", "Thread: TID of the ACTIVE thread", "Thread: thread state"};
	for (int i = 0; i < TH_CHAN_MAX; i++) {
		vsc_type *t = vsc_add_type(conf, thread_chan_type[i], titles[i]);
		if (t == nullptr) {
			error("create_type", "vsc_add_type failed");
			error("thread_create_vsc_types", "create_type failed");
			return -1;
		}
		if (create_values(t, labels[i]) != 0) {
			error("create_type", "create_values failed");
			error("thread_create_vsc_types", "create_type failed");
			return -1;
		}
	}
	return 0;
}

// The -x rule: position p in the global thread list, u entries of the
// table used so far.
int thread_row_label(char *buf, size_t size, const system &sys, const thread *th, size_t p, int *used)
{
	int n;
	int appid = th->owner->appid;
	const mirtu_info *info = sys.mirtu.get();
	if (info == nullptr) {
		n = snprintf(buf, size, "TH %d.%d", appid, th->tid);
	} else if (p == 0 || p > (size_t) info->nentries || *used >= info->nentries) {
		// Threads not covered by the table are numbered from the position less the entries used.
		// With two entries, position 0 gets number 1, positions 1 and 2 take entries 0 and 1, and
		// position 3 gets 3 + 1 - 2 = 2.
		n = snprintf(buf, size, "TH %d.%" PRId64, appid, (int64_t) p + 1 - *used);
	} else {
		const mirtu_info_entry &entry = info->entries[*used];
		n = snprintf(buf, size, "%s %d.%d", entry.name, appid, entry.instance);
		(*used)++;
	}
	// snprintf returns the length the full text needs, so a result equal to size already means
	// that the label was cut.
	if (n < 0 || (size_t) n >= size) {
		error("system_connect", "label too long");
		return -1;
	}
	return 0;
}

} // namespace

int system_connect(system &sys, bay *b, recorder *rec)
{
	// Both traces are added before the loops, because thread_connect and cpu_connect find them by
	// name.
	vsq *cpuq = recorder_add_vsq(rec, "cpu", (int64_t) sys.ncpus);
	if (cpuq == nullptr) {
		error("system_connect", "recorder_add_vsq failed");
		return -1;
	}
	vsq *thq = recorder_add_vsq(rec, "thread", (int64_t) sys.nthreads);
	if (thq == nullptr) {
		error("system_connect", "recorder_add_vsq failed");
		return -1;
	}

	// Carried across the whole loop, so that each table entry labels at most one thread.
	int used = 0;
	for (size_t p = 0; p < sys.threads.size(); p++) {
		thread *th = sys.threads[p];
		if (thread_connect(th, b, rec) != 0) {
			error("system_connect", "thread_connect failed");
			return -1;
		}
		char label[maxRowLabel];
		if (thread_row_label(label, sizeof(label), sys, th, p, &used) != 0)
			return -1;
		if (vsr_add(&thq->rows, th->gindex, label) != 0) {
			error("system_connect", "vsr_add failed for thread '%s'", th->name.c_str());
			return -1;
		}
	}

	if (thread_create_vsc_types(&thq->conf) != 0) {
		error("system_connect", "thread_create_vsc_types failed");
		return -1;
	}
	// The type exists only once thread_create_vsc_types has run, hence the place of this lookup
	// before the CPU loop that fills it.
	vsc_type *affinity = vsc_find_type(&thq->conf, thread_chan_type[TH_CHAN_CPU]);

	for (cpu *c : sys.cpus) {
		if (cpu_connect(c, b, rec) != 0) {
			error("system_connect", "cpu_connect failed");
			return -1;
		}
		if (vsr_add(&cpuq->rows, c->gindex, c->name.c_str()) != 0) {
			error("system_connect", "vsr_add failed for cpu '%s'", c->name.c_str());
			return -1;
		}
		// The affinity channel is written as the index plus one, so the label must use the same
		// shift: the CPU with index 0 is named at value 1.
		if (vsc_add_value(affinity, (int) (c->gindex + 1), c->name.c_str()) == nullptr) {
			error("system_connect", "cpu_add_to_vsc_type failed for cpu '%s'", c->name.c_str());
			return -1;
		}
	}
	return 0;
}

// ---- Per-model records ----

int create_type(const vsq_spec *spec, vsc *conf, int i, int mode)
{
	int type = spec->vsq_type[i];
	if (type == -1)
		return 0;
	// The mode indexes vsc_suffix below, so it is checked first. Channels without a type have
	// returned already and may carry any mode.
	if (mode < 0 || mode >= TRACK_TH_MAX) {
		error("create_type", "wrong mode");
		return -1;
	}
	// With the prefix "Task" and mode 1 the title reads "Task of the RUNNING thread".
	char title[MAX_VSC_LABEL];
	int n = snprintf(title, sizeof(title), "%s %s", spec->vsc_prefix[i], vsc_suffix[mode]);
	if (n < 0 || (size_t) n >= sizeof(title)) {
		error("create_type", "computed type label too long");
		return -1;
	}
	vsc_type *t = vsc_add_type(conf, type, title);
	if (t == nullptr) {
		error("create_type", "vsc_add_type failed");
		return -1;
	}
	// Labels are optional at two levels: the spec may have no list of tables, or the list may hold
	// null for this channel, which create_values accepts.
	const vsc_label *labels = spec->vsc_labels != nullptr ? spec->vsc_labels[i] : nullptr;
	if (create_values(t, labels) != 0) {
		error("create_type", "create_values failed");
		return -1;
	}
	return 0;
}

namespace {

// Builds one thread's record for a model: a channel and a track for each described channel. The
// tracks are only initialised here; model_thread_connect gives them their inputs.
int init_thread(emu *e, thread *th, const model_thread_spec *spec)
{
	const model_chan_spec *cs = spec->chan;
	std::unique_ptr<model_thread> rec(spec->make());
	if (rec == nullptr) {
		error("init_thread", "calloc failed:");
		return -1;
	}
	rec->spec = spec;
	rec->e = e;
	rec->ch.reset(new chan[(size_t) cs->nch]());
	rec->tracks.reset(new track[(size_t) cs->nch]);
	for (int j = 0; j < cs->nch; j++) {
		chan *ch = &rec->ch[(size_t) j];
		int type = cs->chan_stack[j] ? CHAN_STACK : CHAN_SINGLE;
		chan_init(ch, type, "%s.thread%" PRId64 ".%s", cs->prefix, th->gindex, cs->chan_name[j]);
		if (cs->chan_dup != nullptr && cs->chan_dup[j] == 1)
			ch->allow_duplicates = 1;
		if (bay_register(&e->b, ch) != 0) {
			error("init_chan", "bay_register failed");
			error("init_thread", "init_chan failed");
			return -1;
		}
	}
	for (int j = 0; j < cs->nch; j++) {
		if (track_init(&rec->tracks[(size_t) j], &e->b, TRACK_TYPE_TH, cs->th_track[j], "%s.thread%" PRId64 ".%s",
			    cs->prefix, th->gindex, cs->chan_name[j])
		    != 0) {
			error("init_chan", "track_init failed");
			error("init_thread", "init_chan failed");
			return -1;
		}
	}
	// The thread owns the record from here on. The cast keeps the index from going negative where
	// char is signed, and thread_model reads the slot with the same cast.
	th->model[(unsigned char) spec->model->id] = std::move(rec);
	return 0;
}

// Like init_thread but without channels, since a CPU's tracks follow those of the threads. The
// track names start with the model's name rather than the channel prefix.
int init_cpu(emu *e, cpu *c, const model_cpu_spec *spec)
{
	const model_chan_spec *cs = spec->chan;
	std::unique_ptr<model_cpu> rec(spec->make());
	if (rec == nullptr) {
		error("init_cpu", "calloc failed:");
		return -1;
	}
	rec->spec = spec;
	rec->e = e;
	rec->tracks.reset(new track[(size_t) cs->nch]);
	for (int j = 0; j < cs->nch; j++) {
		if (track_init(&rec->tracks[(size_t) j], &e->b, TRACK_TYPE_TH, cs->cpu_track[j], "%s.cpu%" PRId64 ".%s",
			    spec->model->name, c->gindex, cs->chan_name[j])
		    != 0) {
			error("init_chan", "track_init failed");
			error("init_cpu", "init_chan failed");
			return -1;
		}
	}
	c->model[(unsigned char) spec->model->id] = std::move(rec);
	return 0;
}

int vst_flags_of(const vsq_spec *v, int i)
{
	return v->vst_flags != nullptr ? v->vst_flags[i] : 0;
}

} // namespace

int model_thread_create(emu *e, const model_thread_spec *spec)
{
	for (thread *th : e->sys.threads) {
		if (init_thread(e, th, spec) != 0) {
			error("model_thread_create", "init_thread failed");
			return -1;
		}
	}
	return 0;
}

int model_cpu_create(emu *e, const model_cpu_spec *spec)
{
	for (cpu *c : e->sys.cpus) {
		if (init_cpu(e, c, spec) != 0) {
			error("model_cpu_create", "init_cpu failed");
			return -1;
		}
	}
	return 0;
}

// Works in three passes: connect each track to the thread's state and its raw channel, register
// the track outputs in the thread trace, then declare the event types. model_thread_create must
// have run for the same model, because the records are used without a check.
int model_thread_connect(emu *e, const model_thread_spec *spec)
{
	const model_chan_spec *cs = spec->chan;
	int id = (unsigned char) spec->model->id;
	for (thread *th : e->sys.threads) {
		model_thread *rec = thread_model<model_thread>(th, id);
		for (int i = 0; i < cs->nch; i++) {
			if (track_connect_thread(&rec->tracks[(size_t) i], &th->chans[TH_CHAN_STATE], &rec->ch[(size_t) i]) != 0) {
				error("model_thread_connect", "track_thread failed");
				return -1;
			}
		}
	}

	vsq *q = recorder_find_vsq(&e->rec, "thread");
	if (q == nullptr) {
		error("model_vsq_connect_thread", "cannot find thread vsq");
		error("model_thread_connect", "model_vsq_connect_thread failed");
		return -1;
	}
	for (thread *th : e->sys.threads) {
		model_thread *rec = thread_model<model_thread>(th, id);
		for (int i = 0; i < cs->nch; i++) {
			int type = cs->vsq->vsq_type[i];
			if (type == -1)
				continue;
			// The trace gets the track's output, not the raw channel, so what is written follows
			// the track mode.
			chan *out = track_get_output(&rec->tracks[(size_t) i]);
			if (vst_register(&q->body, th->gindex, type, &e->b, out, vst_flags_of(cs->vsq, i)) != 0) {
				error("connect_thread_vst", "vst_register failed");
				error("model_vsq_connect_thread", "connect_thread_vst failed");
				error("model_thread_connect", "model_vsq_connect_thread failed");
				return -1;
			}
		}
	}
	// Types belong to the trace as a whole, so they are declared once per channel and not once per
	// thread.
	for (int i = 0; i < cs->nch; i++) {
		if (create_type(cs->vsq, &q->conf, i, cs->th_track[i]) != 0) {
			error("init_vsc", "create_type failed");
			error("model_vsq_connect_thread", "init_vsc failed");
			error("model_thread_connect", "model_vsq_connect_thread failed");
			return -1;
		}
	}
	return 0;
}

int model_cpu_connect(emu *e, const model_cpu_spec *spec)
{
	const model_chan_spec *cs = spec->chan;
	int id = (unsigned char) spec->model->id;
	// One slot per thread, filled by global index, which therefore has to lie between 0 and
	// nthreads - 1.
	std::vector<chan *> inputs(e->sys.nthreads);
	for (cpu *c : e->sys.cpus) {
		model_cpu *rec = cpu_model<model_cpu>(c, id);
		for (int i = 0; i < cs->nch; i++) {
			// The tracks below are driven by th_running, so a mode that follows anything else has
			// no matching selector here.
			if (cs->cpu_track[i] != TRACK_TH_RUN) {
				error("connect_cpu", "only TRACK_TH_RUN allowed");
				error("model_cpu_connect", "connect_cpu failed");
				return -1;
			}
			for (thread *th : e->sys.threads) {
				model_thread *trec = thread_model<model_thread>(th, id);
				if (trec == nullptr) {
					error("connect_cpu", "missing thread record of model %s", spec->model->name);
					error("model_cpu_connect", "connect_cpu failed");
					return -1;
				}
				// Takes the thread's raw channel, not the output of its track, so the thread's own
				// track mode has no effect on the CPU trace.
				inputs[(size_t) th->gindex] = &trec->ch[(size_t) i];
			}
			if (track_connect_cpu(&rec->tracks[(size_t) i], &c->chans[CPU_CHAN_THRUN], inputs.data(), (int64_t) inputs.size()) != 0) {
				error("model_cpu_connect", "connect_cpu failed");
				return -1;
			}
		}
	}

	vsq *q = recorder_find_vsq(&e->rec, "cpu");
	if (q == nullptr) {
		error("model_vsq_connect_cpu", "cannot find cpu vsq");
		error("model_cpu_connect", "model_vsq_connect_cpu failed");
		return -1;
	}
	// A second pass over the CPUs, now that their tracks are connected, registers the outputs
	// under each CPU's row; channels of type -1 are connected but not written.
	for (cpu *c : e->sys.cpus) {
		model_cpu *rec = cpu_model<model_cpu>(c, id);
		for (int i = 0; i < cs->nch; i++) {
			int type = cs->vsq->vsq_type[i];
			if (type == -1)
				continue;
			chan *out = track_get_output(&rec->tracks[(size_t) i]);
			if (vst_register(&q->body, c->gindex, type, &e->b, out, vst_flags_of(cs->vsq, i)) != 0) {
				error("connect_cpu_vst", "vst_register failed");
				error("model_vsq_connect_cpu", "connect_cpu_vst failed");
				error("model_cpu_connect", "model_vsq_connect_cpu failed");
				return -1;
			}
		}
	}
	for (int i = 0; i < cs->nch; i++) {
		if (create_type(cs->vsq, &q->conf, i, cs->cpu_track[i]) != 0) {
			error("init_vsc", "create_type failed");
			error("model_vsq_connect_cpu", "init_vsc failed");
			error("model_cpu_connect", "model_vsq_connect_cpu failed");
			return -1;
		}
	}
	return 0;
}

} // namespace lumoemu
