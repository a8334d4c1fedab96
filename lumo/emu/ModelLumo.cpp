// The core model 'O': thread life cycles and CPU placement, affinity,
// buffer flushes, latency bursts, unordered regions and user marks.

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "CpuThread.hpp"
#include "DebugMessage.hpp"
#include "Emu.hpp"
#include "Messages.hpp"
#include "Models.hpp"

namespace lumoemu {

namespace {

// Sizes the window of burst times: 100 stored times give 99 gaps to analyse.
constexpr int burstMax = 100;
// Exclusive upper bound of a mark type. It sizes byType, and both parse_mark and mark_event check
// against it before indexing. The error text in parse_mark spells out the 100 by hand, so a change
// here needs one there.
constexpr int markTypeMax = 100;
// The limit leaves room for a terminating zero: a title or label of 511 bytes passes, one of 512
// is refused.
constexpr size_t markTextMax = 512;

// These values index the parallel tables further down and the thread's ch array, so a new channel
// goes before CH_MAX and needs an entry in each table.
enum { CH_FLUSH = 0, CH_MAX };

// One user-defined mark type, merged from the metadata of all threads that declare it. Threads may
// repeat a declaration, but title, kind and the label of a given value have to agree, which
// parse_mark and add_label enforce.
struct mark_type {
	long type;
	int vst_type;
	// Position in lumo_emu::types, and so also the position of this mark's channel and track in
	// each markChan and markTrack array.
	int index;
	// 0 for a "single" channel, 1 for a "stack" one.
	int kind;
	std::string title;
	// In declared order.
	std::vector<std::pair<int64_t, std::string>> labels;
	// Maps a mark value to its position in labels, so duplicates are found without a scan while
	// labels keeps the order of insertion.
	std::map<int64_t, size_t> byValue;
};

// Per-thread record of this model. The mark arrays have one element per entry of lumo_emu::types
// and are indexed by mark_type::index; they stay null when no thread declares a mark.
struct lumo_thread : model_thread {
	int64_t burstTime[burstMax];
	// Number of valid entries at the start of burstTime. It stays within 0 to 99 between events,
	// because pre_burst resets it as soon as the window is full.
	int nbursts = 0;
	// Clock of the latest flush start, kept so that the matching end event can compute the
	// duration.
	int64_t flushStart = 0;
	std::unique_ptr<chan[]> markChan;
	std::unique_ptr<track[]> markTrack;
};

// Per-CPU record of this model. A CPU has no mark channels of its own: its tracks select among the
// channels of the threads.
struct lumo_cpu : model_cpu {
	std::unique_ptr<track[]> markTrack;
};

// Emulator-wide state; one run per process.
struct lumo_emu {
	// Owns the mark types. Each is a separate heap object, so the raw pointers in byType stay
	// valid while this vector grows.
	std::vector<std::unique_ptr<mark_type>> types;
	// Lookup by type number, null where the type was not declared. It is sparse, whereas types is
	// dense: with types 7 and 40 declared in that order, byType[40]->index is 1.
	mark_type *byType[markTypeMax] = {};
};

// This table and those below down to cpu_track are parallel and indexed by the CH_ values.
const char *const chan_name[CH_MAX] = {"flush"};
const int chan_stack[CH_MAX] = {0};
const int vsq_type[CH_MAX] = {7};
const char *const vsc_prefix[CH_MAX] = {"Flushing lumo buffer"};
const int vst_flags[CH_MAX] = {VST_SKIPDUP};
// The entry with a null label ends the list. Value 1 is what pre_flush sets when a flush starts.
const vsc_label flush_labels[] = {{1, "Flushing"}, {0, nullptr}};
const vsc_label *const vsc_labels[CH_MAX] = {flush_labels};
const int th_track[CH_MAX] = {TRACK_TH_ANY};
const int cpu_track[CH_MAX] = {TRACK_TH_RUN};

const vsq_spec lumo_vsq = {vsq_type, vsc_prefix, vst_flags, vsc_labels};
const model_chan_spec th_chan = {CH_MAX, "lumo", chan_name, chan_stack, nullptr, &lumo_vsq, th_track, cpu_track};
const model_chan_spec cpu_chan = th_chan;

const model_thread_spec th_spec = {make_model_thread<lumo_thread>, &th_chan, &model_lumo};
const model_cpu_spec cpu_spec = {make_model_cpu<lumo_cpu>, &cpu_chan, &model_lumo};

// Created afresh by model_lumo_create, so marks of an earlier create do not linger.
// model_lumo_connect and mark_event dereference it and so need create to have run.
std::unique_ptr<lumo_emu> state;

lumo_thread *lumo_th(thread *th)
{
	return thread_model<lumo_thread>(th, 'O');
}

// ---- Marks ----

int parse_long(const char *text, long long *out)
{
	// strtoll reports overflow only through errno and does not clear it on success, so an old
	// value would look like a failure here.
	errno = 0;
	char *end = nullptr;
	long long v = strtoll(text, &end, 10);
	// The whole text has to be one number: "12" gives 12, while "", "12a" and a value beyond the
	// range of long long fail and leave *out untouched.
	if (errno != 0 || end == text || *end != '\0')
		return -1;
	*out = v;
	return 0;
}

const char *kind_name(int kind)
{
	return kind ? "stack" : "single";
}

// Adds one value and label pair. Repeating the same pair succeeds without a change, since several
// threads may declare the same mark; the same value with another label is an error.
int add_label(mark_type *t, int64_t v, const char *label)
{
	auto found = t->byValue.find(v);
	if (found != t->byValue.end()) {
		if (t->labels[found->second].second == label)
			return 0;
		error("add_label", "mark value %lli already defined with label %s", (long long) v, t->labels[found->second].second.c_str());
		return -1;
	}
	if (strlen(label) >= markTextMax) {
		error("add_label", "mark label too long: %s", label);
		return -1;
	}
	// Takes the size before the label is appended, which is the position the label is about to
	// get. Swapping these two lines would make each index one too high.
	t->byValue.emplace(v, t->labels.size());
	t->labels.emplace_back(v, label);
	return 0;
}

// JSON object keys are strings, so the mark value is parsed out of the key: {"3": "Solve"} adds
// value 3 with label Solve. The first bad entry stops the loop, leaving earlier labels in place.
int parse_labels(mark_type *t, const json &labels)
{
	for (auto it = labels.begin(); it != labels.end(); ++it) {
		long long v;
		if (parse_long(it.key().c_str(), &v) != 0) {
			error("parse_number", "failed to parse number: %s", it.key().c_str());
			error("parse_labels", "parse_number failed");
			return -1;
		}
		if (!it.value().is_string()) {
			error("parse_labels", "json_value_get_string() for label failed");
			return -1;
		}
		std::string label = it.value().get<std::string>();
		if (add_label(t, (int64_t) v, label.c_str()) != 0) {
			error("parse_labels", "add_label() failed");
			return -1;
		}
	}
	return 0;
}

// Merges one declaration, keyed by its type number as text, into the known types. Title and
// chan_type are required and labels are optional. A new type is registered before its labels are
// parsed, but a failure there still makes model_lumo_create fail as a whole.
int parse_mark(lumo_emu &m, const std::string &name, const json &value)
{
	long long type;
	if (parse_long(name.c_str(), &type) != 0) {
		error("parse_mark", "failed to parse type number: %s", name.c_str());
		return -1;
	}
	// The check is done on the long long before it indexes byType or is narrowed, so a huge number
	// cannot wrap into the range.
	if (type < 0 || type >= markTypeMax) {
		error("parse_mark", "mark type should be in [0, 100) range: %" PRId64, (int64_t) type);
		return -1;
	}
	if (!value.is_object()) {
		error("parse_mark", "json_value_get_object() failed");
		return -1;
	}
	auto title = value.find("title");
	if (title == value.end() || !title->is_string()) {
		error("parse_mark", "json_object_get_string() for title failed");
		return -1;
	}
	auto ctype = value.find("chan_type");
	if (ctype == value.end() || !ctype->is_string()) {
		error("parse_mark", "json_object_get_string() for chan_type failed");
		return -1;
	}
	std::string titleText = title->get<std::string>();
	std::string kindText = ctype->get<std::string>();
	int kind;
	if (kindText == "single") {
		kind = 0;
	} else if (kindText == "stack") {
		kind = 1;
	} else {
		error("parse_mark", "chan_type %s not understood", kindText.c_str());
		return -1;
	}

	// Another thread, or an earlier key, may have declared this type already. Then only the
	// agreement of title and kind is checked, and the new labels are merged into the existing
	// ones.
	mark_type *t = m.byType[type];
	if (t != nullptr) {
		if (t->title != titleText) {
			error("parse_mark", "mark with type %" PRId64 " already registered with another title", (int64_t) type);
			error("parse_mark", " old: %s", t->title.c_str());
			error("parse_mark", " new: %s", titleText.c_str());
			return -1;
		}
		if (t->kind != kind) {
			error("parse_mark", "mark with type %" PRId64 " already registered with another channel type", (int64_t) type);
			error("parse_mark", " old: %s", kind_name(t->kind));
			error("parse_mark", " new: %s", kind_name(kind));
			return -1;
		}
	} else {
		if (titleText.size() >= markTextMax) {
			error("create_mark_type", "mark title too long: %s", titleText.c_str());
			error("parse_mark", "cannot create mark type");
			return -1;
		}
		auto created = std::make_unique<mark_type>();
		created->type = (long) type;
		// Moves the user types to the trace types 100 to 199: mark type 5 is written as 105.
		created->vst_type = 100 + (int) type;
		// Read before the push_back below, so it equals the position the new type will have.
		created->index = (int) m.types.size();
		created->kind = kind;
		created->title = titleText;
		t = created.get();
		m.byType[type] = t;
		m.types.push_back(std::move(created));
	}

	auto labels = value.find("labels");
	if (labels != value.end()) {
		if (!labels->is_object()) {
			error("parse_mark", "json_object_get_object() for labels failed");
			return -1;
		}
		if (parse_labels(t, *labels) != 0) {
			error("parse_mark", "cannot parse labels");
			return -1;
		}
	}
	return 0;
}

// Collects the marks a thread declares in its metadata. Having no "lumo.mark" object is normal and
// counts as success.
int scan_thread(lumo_emu &m, thread *th)
{
	const json *marks = json_dotget(*th->meta, "lumo.mark");
	if (marks == nullptr || !marks->is_object())
		return 0;
	for (auto it = marks->begin(); it != marks->end(); ++it) {
		if (parse_mark(m, it.key(), it.value()) != 0) {
			error("scan_thread", "cannot parse mark");
			return -1;
		}
	}
	return 0;
}

// Creates and registers the thread's mark channels and tracks in the order of m.types. The arrays
// are sized once here, so the set of types has to be complete before the first call.
int create_thread_chan(emu *e, lumo_emu &m, thread *th)
{
	lumo_thread *rec = lumo_th(th);
	size_t n = m.types.size();
	rec->markChan.reset(new chan[n]());
	rec->markTrack.reset(new track[n]);
	for (size_t i = 0; i < n; i++) {
		const mark_type *t = m.types[i].get();
		chan *ch = &rec->markChan[i];
		chan_init(ch, t->kind ? CHAN_STACK : CHAN_SINGLE, "thread%" PRId64 ".mark%ld", th->gindex, t->type);
		// User code may emit the same mark value twice in a row, so the channel is told to accept
		// duplicates.
		ch->allow_duplicates = 1;
		if (bay_register(&e->b, ch) != 0) {
			error("create_thread_chan", "bay_register failed");
			return -1;
		}
		if (track_init(&rec->markTrack[i], &e->b, TRACK_TYPE_TH, TRACK_TH_ACT, "thread%" PRId64 ".mark%ld", th->gindex, t->type) != 0) {
			error("create_thread_chan", "track_init failed");
			return -1;
		}
	}
	return 0;
}

// Prepares the tracks that follow the running thread of a CPU. Their inputs are attached later by
// connect_cpu, once the channels of all threads exist.
int init_mark_cpu(emu *e, lumo_emu &m, cpu *c)
{
	lumo_cpu *rec = cpu_model<lumo_cpu>(c, 'O');
	size_t n = m.types.size();
	rec->markTrack.reset(new track[n]);
	for (size_t i = 0; i < n; i++) {
		if (track_init(&rec->markTrack[i], &e->b, TRACK_TYPE_TH, TRACK_TH_RUN, "cpu%" PRId64 ".mark%ld", c->gindex, m.types[i]->type) != 0) {
			error("init_cpu", "track_init failed");
			return -1;
		}
	}
	return 0;
}

// Works in two passes over the threads: the first gathers the types from every stream, the second
// allocates the arrays. Merging the passes would give early threads arrays too short for types
// that a later thread declares.
int mark_create(emu *e, lumo_emu &m)
{
	for (thread *th : e->sys.threads) {
		if (scan_thread(m, th) != 0) {
			error("mark_create", "scan_thread failed");
			return -1;
		}
	}
	if (m.types.empty())
		return 0;
	for (thread *th : e->sys.threads) {
		if (create_thread_chan(e, m, th) != 0) {
			error("mark_create", "create_thread_chan failed");
			return -1;
		}
	}
	for (cpu *c : e->sys.cpus) {
		if (init_mark_cpu(e, m, c) != 0) {
			error("mark_create", "init_cpu failed");
			return -1;
		}
	}
	return 0;
}

// Describes the mark types and their labels in a trace configuration. It runs once for the thread
// trace and once for the CPU trace, so both show the same names.
int init_vsc(lumo_emu &m, vsc *conf)
{
	for (const auto &t : m.types) {
		vsc_type *vt = vsc_add_type(conf, t->vst_type, t->title.c_str());
		if (vt == nullptr) {
			error("create_type", "vsc_add_type failed");
			error("init_vsc", "create_type failed");
			return -1;
		}
		for (const auto &l : t->labels) {
			if (vsc_add_value(vt, (int) l.first, l.second.c_str()) == nullptr) {
				error("create_type", "vsc_add_value failed");
				error("init_vsc", "create_type failed");
				return -1;
			}
		}
	}
	return 0;
}

// Joins each thread's mark channel to its track, selected by the thread state channel, and writes
// the track's output to the thread's row. Channels feed tracks and tracks feed the trace, hence
// the connection before the registration.
int connect_thread(emu *e, lumo_emu &m)
{
	vsq *q = recorder_find_vsq(&e->rec, "thread");
	if (q == nullptr) {
		error("connect_thread", "cannot find thread vsq");
		return -1;
	}
	for (thread *th : e->sys.threads) {
		lumo_thread *rec = lumo_th(th);
		for (size_t i = 0; i < m.types.size(); i++) {
			track *t = &rec->markTrack[i];
			if (track_connect_thread(t, &th->chans[TH_CHAN_STATE], &rec->markChan[i]) != 0) {
				error("connect_thread", "track_thread failed");
				return -1;
			}
			if (vst_register(&q->body, th->gindex, m.types[i]->vst_type, &e->b, track_get_output(t), VST_SKIPDUPNULL) != 0) {
				error("connect_thread_vst", "vst_register failed");
				error("connect_thread", "connect_thread_vst failed");
				return -1;
			}
		}
	}
	if (init_vsc(m, &q->conf) != 0) {
		error("connect_thread", "init_vsc failed");
		return -1;
	}
	return 0;
}

// Does the same for the CPU trace, where each track picks, through the CPU's CPU_CHAN_THRUN
// channel, one of the mark channels of all threads.
int connect_cpu(emu *e, lumo_emu &m)
{
	vsq *q = recorder_find_vsq(&e->rec, "cpu");
	if (q == nullptr) {
		error("connect_cpu", "cannot find cpu vsq");
		return -1;
	}
	// One slot per thread, placed by gindex, so gindex has to lie between 0 and nthreads - 1. The
	// slots are refilled for each mark type.
	std::vector<chan *> inputs(e->sys.nthreads);
	for (cpu *c : e->sys.cpus) {
		lumo_cpu *rec = cpu_model<lumo_cpu>(c, 'O');
		for (size_t i = 0; i < m.types.size(); i++) {
			for (thread *th : e->sys.threads)
				inputs[(size_t) th->gindex] = &lumo_th(th)->markChan[i];
			track *t = &rec->markTrack[i];
			if (track_connect_cpu(t, &c->chans[CPU_CHAN_THRUN], inputs.data(), (int64_t) inputs.size()) != 0) {
				error("connect_cpu", "track_select failed");
				return -1;
			}
			if (vst_register(&q->body, c->gindex, m.types[i]->vst_type, &e->b, track_get_output(t), VST_SKIPDUPNULL) != 0) {
				error("connect_cpu_vst", "vst_register failed");
				error("connect_cpu", "connect_cpu_vst failed");
				return -1;
			}
		}
	}
	if (init_vsc(m, &q->conf) != 0) {
		error("connect_cpu", "init_vsc failed");
		return -1;
	}
	return 0;
}

// Without declared marks there is nothing to connect, and the mark arrays this would touch were
// not allocated.
int mark_connect(emu *e, lumo_emu &m)
{
	if (m.types.empty())
		return 0;
	if (connect_thread(e, m) != 0) {
		error("mark_connect", "connect_thread() failed");
		return -1;
	}
	if (connect_cpu(e, m) != 0) {
		error("mark_connect", "connect_cpu() failed");
		return -1;
	}
	return 0;
}

// ---- Events ----

int32_t payload_i32(const emu_ev *ev, size_t offset)
{
	// Copies the bytes because the payload offset need not be aligned for the type. Callers check
	// the payload size first; nothing here guards against reading past it.
	int32_t v;
	memcpy(&v, ev->payload + offset, sizeof(v));
	return v;
}

int64_t payload_i64(const emu_ev *ev, size_t offset)
{
	int64_t v;
	memcpy(&v, ev->payload + offset, sizeof(v));
	return v;
}

// The CPU of a logical index of the loom, -1 for its virtual CPU.
cpu *loom_cpu_arg(loom *l, int index)
{
	// Lookups by index need the index table complete. A mismatch in size is an ordering error in
	// the emulator rather than bad input, so it ends the program instead of returning null.
	if (l->cpusByIndex.size() != l->cpus.size())
		vdie("loom_get_cpu", "cpus_array not yet populated");
	if (index == -1)
		return &l->vcpu;
	return loom_get_cpu_by_index(*l, index);
}

// Moves a thread between CPUs in both records, that of the CPUs and that of the thread. The CPU
// side comes first because it takes th->current as the CPU to leave.
int move_thread(thread *th, cpu *newcpu)
{
	if (cpu_migrate_thread(th->current, th, newcpu) != 0) {
		error("move_thread", "cpu_migrate_thread() failed");
		return -1;
	}
	if (thread_migrate_cpu(th, newcpu) != 0) {
		error("move_thread", "thread_migrate_cpu() failed");
		return -1;
	}
	return 0;
}

// The current thread changes its own affinity, and moves at once. It needs a CPU and has to be
// active, unlike the target of pre_affinity_remote, which may be any thread that has a CPU and is
// neither dead nor unknown.
int pre_affinity_set(emu *e)
{
	thread *th = e->th;
	if (th->current == nullptr) {
		error("pre_affinity_set", "thread %d doesn't have CPU set", th->tid);
		return -1;
	}
	if (!th->isActive) {
		error("pre_affinity_set", "thread %d is not active", th->tid);
		return -1;
	}
	if (e->ev->payloadSize != 4) {
		error("pre_affinity_set", "unexpected payload size %zd", (ssize_t) e->ev->payloadSize);
		return -1;
	}
	int index = payload_i32(e->ev, 0);
	cpu *newcpu = loom_cpu_arg(e->lm, index);
	if (newcpu == nullptr) {
		error("pre_affinity_set", "cannot find cpu with index %d", index);
		return -1;
	}
	// Setting the CPU the thread already has is valid and needs no migration.
	if (newcpu == th->current)
		return 0;
	if (move_thread(th, newcpu) != 0)
		return -1;
	LUMOEMU_DEBUG("pre_affinity_set", "thread %d now runs in %s", th->tid, newcpu->name.c_str());
	return 0;
}

// Looks in the process of the event first and then through the whole loom, so a tid present in
// several processes resolves to the caller's own thread. Returns null if no process has it.
thread *find_remote_thread(emu *e, int tid)
{
	thread *th = proc_find_thread(*e->pr, tid);
	if (th != nullptr)
		return th;
	for (const auto &p : e->lm->procs) {
		th = proc_find_thread(*p, tid);
		if (th != nullptr)
			return th;
	}
	return nullptr;
}

// One thread moves another. The payload is the CPU index in bytes 0 to 3 and the target's tid in
// bytes 4 to 7; the state checks apply to that target, not to the thread that emitted the event.
int pre_affinity_remote(emu *e)
{
	if (e->ev->payloadSize != 8) {
		error("pre_affinity_remote", "unexpected payload size %zd", (ssize_t) e->ev->payloadSize);
		return -1;
	}
	int index = payload_i32(e->ev, 0);
	int tid = payload_i32(e->ev, 4);
	thread *remote = find_remote_thread(e, tid);
	if (remote == nullptr) {
		error("pre_affinity_remote", "thread %d not found", tid);
		return -1;
	}
	if (remote->state == TH_ST_DEAD) {
		error("pre_affinity_remote", "thread %d is dead", tid);
		return -1;
	}
	if (remote->state == TH_ST_UNKNOWN) {
		error("pre_affinity_remote", "thread %d in state unknown", tid);
		return -1;
	}
	if (remote->current == nullptr) {
		error("pre_affinity_remote", "thread %d has no CPU", tid);
		return -1;
	}
	cpu *newcpu = loom_cpu_arg(e->lm, index);
	if (newcpu == nullptr) {
		error("pre_affinity_remote", "cannot find CPU with index %d", index);
		return -1;
	}
	if (move_thread(remote, newcpu) != 0)
		return -1;
	LUMOEMU_DEBUG("pre_affinity_remote", "remote_th %d remotely switches to cpu %d", tid, index);
	return 0;
}

int pre_affinity(emu *e)
{
	switch (e->ev->mcv[2]) {
	case 's':
		return pre_affinity_set(e);
	case 'r':
		return pre_affinity_remote(e);
	default:
		error("pre_affinity", "unknown affinity event value %c", e->ev->mcv[2]);
		return -1;
	}
}

// Collects event times and, when the window fills up, reports statistics of the gaps between
// neighbours. Times 0, 10 and 30 would give gaps 10 and 20.
int pre_burst(emu *e)
{
	lumo_thread *rec = lumo_th(e->th);
	// The index is in range because the previous call reset nbursts on reaching burstMax.
	rec->burstTime[rec->nbursts++] = e->ev->dclock;
	if (rec->nbursts < burstMax)
		return 0;
	int64_t deltas[burstMax - 1];
	for (int i = 0; i < burstMax - 1; i++)
		deltas[i] = rec->burstTime[i + 1] - rec->burstTime[i];
	qsort(deltas, burstMax - 1, sizeof(deltas[0]), compare_int64);
	double sum = 0.0;
	for (int i = 0; i < burstMax - 1; i++)
		sum += (double) deltas[i];
	// With 99 sorted gaps, index 49 is the exact middle, with 49 gaps on either side. The literal
	// depends on burstMax being 100.
	double median = (double) deltas[49];
	double avg = sum / (double) (burstMax - 1);
	double max = (double) deltas[burstMax - 2];
	info("%s burst stats: median/avg/max = %3.0f/%3.0f/%3.0f ns", e->lm->name.c_str(), median, avg, max);
	if (median > 100.0)
		warning("large median burst time of %.0f ns, expect overhead", median);
	// Starts an empty window, so the gap between this burst and the next one is not measured.
	rec->nbursts = 0;
	return 0;
}

int pre_cpu(emu *e)
{
	if (e->ev->mcv[2] == 'n') {
		warning("ignoring old event OCn");
		return 0;
	}
	error("pre_cpu", "unknown cpu event value %c", e->ev->mcv[2]);
	return -1;
}

// Shows a flush as value 1 on the flush channel from '[' to ']', and measures its length with
// flushStart.
int pre_flush(emu *e)
{
	thread *th = e->th;
	lumo_thread *rec = lumo_th(th);
	chan *flush = &rec->ch[CH_FLUSH];
	switch (e->ev->mcv[2]) {
	case '[':
		if (chan_set(flush, value_int64(1)) != 0) {
			error("pre_flush", "chan_set failed");
			return -1;
		}
		rec->flushStart = e->ev->dclock;
		return 0;
	case ']': {
		if (chan_set(flush, value_null()) != 0) {
			error("pre_flush", "chan_set failed");
			return -1;
		}
		// The clock is in nanoseconds: a difference of 12,500,000 gives 12.5 ms, above the 10 ms
		// limit. The warning is given only if the thread counts as running at the end of the
		// flush.
		double ms = (double) (e->ev->dclock - rec->flushStart) / 1.0e6;
		if (ms > 10.0 && th->isRunning)
			warning("large flush of %.1f ms at dclock=%lli ns in tid=%d", ms, (long long) e->ev->dclock, th->tid);
		return 0;
	}
	default:
		error("pre_flush", "unexpected value '%c' (expecting '[' or ']')", e->ev->mcv[2]);
		return -1;
	}
}


// Puts a thread on the CPU named in the first 4 payload bytes and marks it running. A longer
// payload is accepted, and index -1 selects the virtual CPU of the loom.
int pre_thread_execute(emu *e)
{
	thread *th = e->th;
	if (th->state == TH_ST_RUNNING) {
		error("pre_thread_execute", "cannot execute thread %d, is already running", th->tid);
		return -1;
	}
	if (e->ev->payloadSize < 4) {
		error("pre_thread_execute", "missing payload in thread %d execute event", th->tid);
		return -1;
	}
	int index = payload_i32(e->ev, 0);
	cpu *c = loom_cpu_arg(e->lm, index);
	if (c == nullptr) {
		error("pre_thread_execute", "cannot find CPU with index %d in loom %s", index, e->lm->name.c_str());
		return -1;
	}
	LUMOEMU_DEBUG("pre_thread_execute", "thread %d runs in %s", th->tid, c->name.c_str());
	if (thread_set_cpu(th, c) != 0) {
		error("pre_thread_execute", "thread_set_cpu failed");
		return -1;
	}
	if (thread_set_state(th, TH_ST_RUNNING) != 0) {
		error("pre_thread_execute", "thread_set_state failed");
		return -1;
	}
	// Comes last, so that the CPU receives a thread whose CPU and state are already set.
	if (cpu_add_thread(c, th) != 0) {
		error("pre_thread_execute", "cpu_add_thread failed");
		return -1;
	}
	return 0;
}

// Ends a thread from running or cooling only; a paused thread has to be resumed first.
int pre_thread_end(emu *e)
{
	thread *th = e->th;
	if (th->state != TH_ST_RUNNING && th->state != TH_ST_COOLING) {
		error("pre_thread_end", "cannot end thread %d: state not running or cooling", th->tid);
		return -1;
	}
	if (thread_set_state(th, TH_ST_DEAD) != 0) {
		error("pre_thread_end", "cannot set thread %d state", th->tid);
		return -1;
	}
	if (cpu_remove_thread(th->current, th) != 0) {
		error("pre_thread_end", "cannot remove thread %d from %s", th->tid, th->current->name.c_str());
		return -1;
	}
	// Cleared after the removal, which still needs th->current to know the CPU to remove the
	// thread from.
	if (thread_unset_cpu(th) != 0) {
		error("pre_thread_end", "cannot unset cpu from thread %d", th->tid);
		return -1;
	}
	return 0;
}

// One row per simple state change: the event letter, the states it may start from and the state it
// leads to. pre_thread applies the rows, so another change of this kind needs just a row.
struct transition {
	char value;
	// Passed to error as the reporting function, so that messages name the specific change.
	const char *reporter;
	// States allowed before, as a bit set.
	unsigned from;
	int to;
	// Used as a format string with the tid as its sole argument, so it has to contain exactly one
	// %d.
	const char *message;
};

constexpr unsigned bit(int state)
{
	// Turns a state into a mask bit: state number 2 gives 4. States need to be non-negative and
	// smaller than the width of unsigned.
	return 1u << state;
}

const transition transitions[] = {
	{'p', "pre_thread_pause", bit(TH_ST_RUNNING) | bit(TH_ST_COOLING), TH_ST_PAUSED,
		"cannot pause thread %d: state not running or cooling"},
	{'r', "pre_thread_resume", bit(TH_ST_PAUSED) | bit(TH_ST_WARMING), TH_ST_RUNNING,
		"cannot resume thread %d: state not paused or warming"},
	{'c', "pre_thread_cool", bit(TH_ST_RUNNING), TH_ST_COOLING, "cannot cool thread %d: state not running"},
	{'w', "pre_thread_warm", bit(TH_ST_PAUSED), TH_ST_WARMING, "cannot warm thread %d: state not paused"},
};

// Handles creation, execute and end separately, because the last two also change the thread's CPU,
// and takes the remaining letters from the transitions table.
int pre_thread(emu *e)
{
	thread *th = e->th;
	char v = e->ev->mcv[2];
	switch (v) {
	case 'C': {
		// A creation event changes no state and is only printed in debug runs. The 12 bytes are a
		// 4-byte CPU index and an 8-byte tag, printed as its high and low halves; a shorter
		// payload is silently accepted.
		if (is_debug_enabled && e->ev->payloadSize >= 12) {
			uint64_t tag;
			memcpy(&tag, e->ev->payload + 4, sizeof(tag));
			debug("pre_thread", "thread %d creates a new thread at cpu=%d with args=%x %x", th->tid, payload_i32(e->ev, 0),
				(unsigned) (tag >> 32), (unsigned) tag);
		}
		return 0;
	}
	case 'x':
		return pre_thread_execute(e);
	case 'e':
		return pre_thread_end(e);
	default:
		break;
	}
	for (const transition &t : transitions) {
		if (t.value != v)
			continue;
		if ((t.from & bit(th->state)) == 0) {
			error(t.reporter, t.message, th->tid);
			return -1;
		}
		if (thread_set_state(th, t.to) != 0) {
			error(t.reporter, "cannot set thread %d state", th->tid);
			return -1;
		}
		// The thread stays on its CPU through these changes, so the CPU has to be told to
		// recompute what depends on the states of its threads.
		if (cpu_update(th->current) != 0) {
			error(t.reporter, "cpu_update failed for %s", th->current->name.c_str());
			return -1;
		}
		return 0;
	}
	error("pre_thread", "unknown thread event value %c", v);
	return -1;
}

// Applies a user mark to the current thread's channel: '[' pushes, ']' pops and '=' sets. The
// payload is the 64-bit value followed by the 32-bit type, 12 bytes in total.
int mark_event(emu *e)
{
	if (e->ev->payloadSize != 12) {
		error("mark_event", "unexpected payload size %zd", (ssize_t) e->ev->payloadSize);
		return -1;
	}
	int64_t v = payload_i64(e->ev, 0);
	int32_t type = payload_i32(e->ev, 8);
	// The range test protects the array index. A type that no thread declared gives null as well,
	// so both cases end in the same error, and a found type guarantees that markChan was
	// allocated.
	mark_type *t = (type >= 0 && type < markTypeMax) ? state->byType[type] : nullptr;
	if (t == nullptr) {
		error("mark_event", "cannot find mark with type %" PRId64, (int64_t) type);
		return -1;
	}
	if (v == 0) {
		error("mark_event", "mark value cannot be zero, type %" PRId64, (int64_t) type);
		return -1;
	}
	chan *ch = &lumo_th(e->th)->markChan[(size_t) t->index];
	int r;
	switch (e->ev->mcv[2]) {
	case '[':
		r = chan_push(ch, value_int64(v));
		break;
	case ']':
		r = chan_pop(ch, value_int64(v));
		break;
	case '=':
		r = chan_set(ch, value_int64(v));
		break;
	default:
		error("mark_event", "unknown mark event value %c", e->ev->mcv[2]);
		return -1;
	}
	return r == 0 ? 0 : -1;
}


} // namespace

// Checks the model version and warns about streams not marked as finished. An incomplete stream
// does not stop the emulation.
int model_lumo_probe(emu *e)
{
	if (model_version_probe(&model_lumo, e) < 0) {
		error("model_lumo_probe", "model_version_probe failed for lumo model");
		return -1;
	}
	for (thread *th : e->sys.threads) {
		if (th->meta == nullptr)
			continue;
		std::optional<double> done = json_dotget_number(*th->meta, "lumo.finished");
		if (!done || *done == 0.0)
			warning("incomplete stream: %s", th->name.c_str());
	}
	return 1;
}

// Creates the thread and CPU records first, since mark_create stores its channels and tracks in
// them.
int model_lumo_create(emu *e)
{
	if (model_thread_create(e, &th_spec) != 0) {
		error("model_lumo_create", "model_thread_init failed");
		return -1;
	}
	if (model_cpu_create(e, &cpu_spec) != 0) {
		error("model_lumo_create", "model_cpu_init failed");
		return -1;
	}
	state = std::make_unique<lumo_emu>();
	if (mark_create(e, *state) != 0) {
		error("model_lumo_create", "mark_create failed");
		return -1;
	}
	return 0;
}

// Connects the model's own channels and then the marks. It uses the types gathered by
// model_lumo_create.
int model_lumo_connect(emu *e)
{
	if (model_thread_connect(e, &th_spec) != 0) {
		error("model_lumo_connect", "model_thread_connect failed");
		return -1;
	}
	if (model_cpu_connect(e, &cpu_spec) != 0) {
		error("model_lumo_connect", "model_cpu_connect failed");
		return -1;
	}
	if (mark_connect(e, *state) != 0) {
		error("model_lumo_connect", "mark_connect failed");
		return -1;
	}
	return 0;
}

// Dispatches on the category letter. A thread that is out of its CPU may not emit events of this
// model, whatever the category.
int model_lumo_event(emu *e)
{
	const char *mcv = e->ev->mcv;
	if (mcv[0] != 'O') {
		error("model_lumo_event", "unexpected event model %c", mcv[0]);
		return -1;
	}
	if (e->th->isOutOfCpu) {
		error("model_lumo_event", "current thread %d out of CPU", e->th->tid);
		return -1;
	}
	switch (mcv[1]) {
	case 'A':
		return pre_affinity(e);
	case 'B':
		return pre_burst(e);
	case 'C':
		return pre_cpu(e);
	case 'F':
		return pre_flush(e);
	// Events of unordered regions have no effect on the state here.
	case 'U':
		return 0;
	case 'H':
		return pre_thread(e);
	case 'M':
		return mark_event(e);
	default:
		error("model_lumo_event", "unknown lumo event category %c", mcv[1]);
		return -1;
	}
}

// Checks that threads have ended, but only when the emulation is finished; in one stopped early,
// live threads are expected. The loop goes on after a failure so that each such thread is
// reported.
int model_lumo_finish(emu *e)
{
	if (!e->finished)
		return 0;
	// A thread whose stream never started it (still Unknown, as in a trace
	// of empty streams) has no life cycle to complete.
	int ret = 0;
	for (thread *th : e->sys.threads) {
		if (th->state != TH_ST_DEAD && th->state != TH_ST_UNKNOWN) {
			error("model_lumo_finish", "thread %d is not dead (%s)", th->tid, th->name.c_str());
			ret = -1;
		}
	}
	return ret;
}

} // namespace lumoemu
