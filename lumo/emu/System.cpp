/*
 * Builds the tree of looms, processes, threads and CPUs from the metadata of the thread streams
 * and makes it ready for replay. system_init runs the steps in a fixed order: create_system
 * attaches the objects, set_sort_criteria picks the order, sort_and_number hands out the global
 * indices, and init_end_system checks and closes the objects. The version report comes after the
 * numbering because it walks the global thread list filled there. Parents own their children
 * through unique_ptr, while the lookup maps, global lists and stream map hold plain pointers to
 * the same heap objects. A helper that fails prints its own line and returns -1 or null, its
 * caller adds another, and what was built so far stays in the system.
 */
#include "System.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Messages.hpp"

namespace lumoemu {

namespace {

// ---- Stream kind ----

// 1 for a thread stream, 0 for another kind, -1 on error.
int is_thread_stream(const stream &s)
{
	// The three results matter to create_system: a missing attribute stops the load, whereas a
	// part other than "thread" just skips the stream with a warning.
	const char *part = json_dotget_string(*s.metadata, "lumo.part");
	if (part == nullptr) {
		error("is_thread_stream", "cannot get attribute lumo.part for stream: %s", s.relpath.c_str());
		return -1;
	}
	return strcmp(part, "thread") == 0 ? 1 : 0;
}

// ---- Looms and CPUs ----

int loom_add_cpu(loom &l, std::unique_ptr<cpu> c)
{
	// Negative ids are refused because loom_find_cpu gives -1 the meaning of the virtual CPU.
	if (c->phyid < 0) {
		error("loom_add_cpu", "cannot use negative cpu phyid %d", c->phyid);
		return -1;
	}
	// loom_init_end sizes the index table from the CPU list, so a CPU added later would have no
	// slot in it.
	if (l.isInit) {
		error("loom_add_cpu", "cannot modify CPUs of initialized loom");
		return -1;
	}
	if (l.cpusByPhyid.count(c->phyid) != 0) {
		error("loom_add_cpu", "cpu with phyid %d already in loom", c->phyid);
		return -1;
	}
	c->owner = &l;
	// The map entry is taken before the move, since c is null afterwards. The CPU itself stays at
	// its heap address when the vector grows or is sorted, so this pointer remains good.
	l.cpusByPhyid[c->phyid] = c.get();
	l.cpus.push_back(std::move(c));
	return 0;
}

// Merges one stream's CPU list into the loom. It runs for each thread stream of the loom, so the
// same CPUs may be listed many times and the result is the union of the lists.
int load_cpus(loom &l, const json &meta)
{
	const json *cpus = json_dotget(meta, "lumo.loom_cpus");
	// A stream may carry no list, as another stream of the loom can supply it. A loom that ends up
	// with no CPU at all is rejected in loom_init_end.
	if (cpus == nullptr || !cpus->is_array())
		return 0;
	if (cpus->empty()) {
		error("load_cpus", "empty 'cpus' array in metadata");
		return -1;
	}
	for (const json &element : *cpus) {
		if (!element.is_object()) {
			error("load_cpus", "json_array_get_object() failed for cpu");
			return -1;
		}
		int index = json_dotget_int(element, "index");
		int phyid = json_dotget_int(element, "phyid");
		if (index < 0) {
			error("load_cpus", "cpu index %d out of bounds", index);
			return -1;
		}
		// A repeated physical id is accepted if it agrees on the logical index. For example, index
		// 0 with phyid 4 may come twice, but index 1 with phyid 4 after that is an error. Two
		// physical ids that share an index pass here and are caught in loom_init_end.
		auto existing = l.cpusByPhyid.find(phyid);
		if (existing != l.cpusByPhyid.end()) {
			if (existing->second->index != index) {
				error("load_cpus", "mismatch index in existing cpu: %d", index);
				return -1;
			}
			continue;
		}
		auto c = std::make_unique<cpu>();
		c->index = index;
		c->phyid = phyid;
		debug("cpu_init_begin", "cpu init %d", phyid);
		if (loom_add_cpu(l, std::move(c)) != 0) {
			error("load_cpus", "loom_add_cpu() failed");
			return -1;
		}
	}
	return 0;
}

// Fills a loom that is not registered yet. The loom must already be at its final address, because
// the virtual CPU keeps a pointer back to it.
int loom_init_begin(loom &l, const char *name)
{
	if (strchr(name, '/') != nullptr) {
		error("loom_init_begin", "loom name cannot contain '/': %s", name);
		return -1;
	}
	if (strlen(name) > pathMax) {
		error("loom_init_begin", "name too long: %s", name);
		return -1;
	}
	l.name = name;
	// The host name ends before the first dot: "node1.77.a" gives "node1", and a name with no dot
	// is used whole.
	const char *dot = strchr(name, '.');
	l.hostname = (dot != nullptr) ? std::string(name, (size_t) (dot - name)) : std::string(name);
	// INT_MAX marks the minimum rank as not computed; loom_set_rank_min refuses to run on another
	// value.
	l.rankMin = INT_MAX;
	// The virtual CPU lives inside the loom and is entered in neither the CPU list nor the id map,
	// so the checks on physical CPUs do not see it.
	l.vcpu.gindex = -1;
	l.vcpu.index = -1;
	l.vcpu.phyid = -1;
	l.vcpu.isVirtual = 1;
	l.vcpu.owner = &l;
	debug("cpu_init_begin", "cpu init %d", -1);
	debug("loom_init_begin", "creating new loom %s", name);
	return 0;
}

// Returns the loom named by the stream, creating it on first sight. Streams with the same
// lumo.loom value share one loom.
loom *create_loom(system &sys, const stream &s)
{
	const char *relpath = s.relpath.c_str();
	const char *name = json_dotget_string(*s.metadata, "lumo.loom");
	if (name == nullptr) {
		error("loom_name", "cannot get attribute lumo.loom for stream: %s", relpath);
		error("create_loom", "loom_name failed");
		return nullptr;
	}

	loom *l;
	auto found = sys.loomsByName.find(name);
	if (found != sys.loomsByName.end()) {
		l = found->second;
	} else {
		auto created = std::make_unique<loom>();
		// The name is checked before the loom is registered, so a rejected name leaves no entry
		// behind.
		if (loom_init_begin(*created, name) != 0) {
			error("create_loom", "loom_init_begin failed");
			return nullptr;
		}
		l = created.get();
		// The map and l are set while created still owns the loom; after the push_back it is null.
		sys.loomsByName[created->name] = l;
		sys.looms.push_back(std::move(created));
	}

	// This runs for a loom that already existed too, because a later stream may list CPUs that the
	// earlier ones did not.
	if (load_cpus(*l, *s.metadata) != 0) {
		error("loom_load_metadata", "cannot load loom cpus");
		error("create_loom", "loom_load_metadata failed for stream: %s", relpath);
		return nullptr;
	}
	return l;
}

// ---- Processes ----

int loom_add_proc(loom &l, std::unique_ptr<proc> p)
{
	if (l.isInit) {
		error("loom_add_proc", "cannot modify procs of loom initialized");
		return -1;
	}
	// A pid must be unique inside its loom but may occur again in another loom, since each loom
	// has its own map.
	if (l.procsByPid.count(p->pid) != 0) {
		error("loom_add_proc", "proc with pid %d already in loom", p->pid);
		return -1;
	}
	p->owner = &l;
	l.procsByPid[p->pid] = p.get();
	l.procs.push_back(std::move(p));
	return 0;
}

// Reads the application id, which a stream may omit. At least one stream of the process has to
// give it, as proc_init_end rejects a process whose id is still 0.
int load_appid(proc &p, const json &meta, const char *relpath)
{
	const json *value = json_dotget(meta, "lumo.app_id");
	if (value == nullptr)
		return 0;
	if (!value->is_number()) {
		// The value is unusable in both cases; the message depends on whether an earlier stream
		// already set an id.
		if (p.appid != 0)
			error("load_appid", "mismatch previous appid %d with stream: %s", p.appid, relpath);
		else
			error("load_appid", "appid must be >0, stream: %s", relpath);
		return -1;
	}
	int appid = json_number_to_int(value->get<double>());
	// The comparison comes before the range check, so a 0 that follows a stored 3 is reported as a
	// mismatch and not as a bad value.
	if (p.appid != 0 && appid != p.appid) {
		error("load_appid", "mismatch previous appid %d with stream: %s", p.appid, relpath);
		return -1;
	}
	if (appid < 1) {
		error("load_appid", "appid must be >0, stream: %s", relpath);
		return -1;
	}
	p.appid = appid;
	return 0;
}

// Reads the optional rank and rank count. Both fields are stored after the last check, so a failed
// call leaves the process as it was, and a stream without a rank keeps what an earlier stream set.
int load_rank(proc &p, const json &meta, const char *relpath)
{
	const json *value = json_dotget(meta, "lumo.rank");
	if (value == nullptr) {
		debug("load_rank", "process %s has no rank", p.name.c_str());
		return 0;
	}
	// A value that is not a number counts as rank 0, which then goes through the same checks as a
	// real 0.
	int rank = value->is_number() ? json_number_to_int(value->get<double>()) : 0;
	if (rank < 0) {
		error("load_rank", "rank %d must be >=0, stream: %s", rank, relpath);
		return -1;
	}
	// A stored rank of -1 means none yet, so the first rank found is accepted and later streams of
	// the process must repeat it.
	if (p.rank >= 0 && rank != p.rank) {
		error("load_rank", "mismatch previous rank %d with stream: %s", p.rank, relpath);
		return -1;
	}

	// Once a rank is given the count becomes mandatory, because the upper bound below depends on
	// it.
	const json *nvalue = json_dotget(meta, "lumo.nranks");
	if (nvalue == nullptr) {
		error("load_rank", "missing lumo.nranks attribute: %s", relpath);
		return -1;
	}
	// A value that is not a number reads as 0, the number printed.
	int nranks = nvalue->is_number() ? json_number_to_int(nvalue->get<double>()) : 0;
	if (nranks < 1) {
		error("load_rank", "nranks %d must be >0, stream: %s", nranks, relpath);
		return -1;
	}
	if (p.nranks != 0 && nranks != p.nranks) {
		error("load_rank", "mismatch previous nranks %d with stream: %s", p.nranks, relpath);
		return -1;
	}
	// Ranks start at 0: with nranks 4 the ranks 0 to 3 pass and 4 is refused.
	if (rank >= nranks) {
		error("load_rank", "rank %d must be lower than nranks %d: %s", rank, nranks, relpath);
		return -1;
	}
	debug("load_rank", "process %s rank=%d nranks=%d", p.name.c_str(), rank, nranks);
	p.rank = rank;
	p.nranks = nranks;
	return 0;
}

// Called for each thread stream of a process. The first value found sets a field and later streams
// have to agree with it.
int proc_load_metadata(proc &p, const json &meta, const char *relpath)
{
	if (load_appid(p, meta, relpath) != 0) {
		error("proc_load_metadata", "load_appid failed for stream: %s", relpath);
		return -1;
	}
	if (load_rank(p, meta, relpath) != 0) {
		error("proc_load_metadata", "load_rank failed for stream: %s", relpath);
		return -1;
	}
	return 0;
}

// Returns the stream's process in the loom, creating it on first sight, and then merges this
// stream's metadata into it whether it is new or not.
proc *create_proc(loom &l, const stream &s)
{
	const char *relpath = s.relpath.c_str();
	const json &meta = *s.metadata;
	int pid = json_dotget_int(meta, "lumo.pid");
	// Zero is treated as a missing attribute and gets two messages; a negative pid gets the second
	// one alone.
	if (pid == 0) {
		error("proc_stream_get_pid", "cannot get attribute lumo.pid for stream: %s", relpath);
		error("create_proc", "cannot get proc pid from stream: %s", relpath);
		return nullptr;
	}
	if (pid < 0) {
		error("create_proc", "cannot get proc pid from stream: %s", relpath);
		return nullptr;
	}

	proc *p = loom_find_proc(l, pid);
	if (p == nullptr) {
		auto created = std::make_unique<proc>();
		created->pid = pid;
		created->name = "proc." + std::to_string(pid);
		created->rank = -1;
		debug("proc_init_begin", "created proc %s", created->name.c_str());
		// The plain pointer is saved first because the move into loom_add_proc empties created.
		p = created.get();
		if (loom_add_proc(l, std::move(created)) != 0) {
			error("create_proc", "loom_add_proc failed");
			return nullptr;
		}
	}

	if (proc_load_metadata(*p, meta, relpath) != 0) {
		error("create_proc", "proc_load_metadata failed");
		return nullptr;
	}
	return p;
}

// ---- Threads ----

int proc_add_thread(proc &p, std::unique_ptr<thread> t)
{
	if (p.isInit) {
		error("proc_add_thread", "cannot modify threads of initialized proc");
		return -1;
	}
	// Thread ids are unique per process, not across the system, so the same tid under two
	// processes is accepted.
	if (p.threadsByTid.count(t->tid) != 0) {
		error("proc_add_thread", "thread with tid %d already in proc %s", t->tid, p.name.c_str());
		return -1;
	}
	t->owner = &p;
	p.threadsByTid[t->tid] = t.get();
	p.threads.push_back(std::move(t));
	return 0;
}

// A stream is accepted if lumo.finished is a number that converts to 1. A missing key, another
// type or another value gives the same error.
int thread_load_metadata(const json &meta, const char *relpath)
{
	std::optional<double> finished = json_dotget_number(meta, "lumo.finished");
	if (!finished || json_number_to_int(*finished) != 1) {
		error("thread_load_metadata", "missing lumo.finished: %s", relpath);
		return -1;
	}
	return 0;
}

// Unlike looms and processes, a thread must be new here: one thread stream stands for one thread,
// so a second stream with the same tid in a process fails the load.
thread *create_thread(proc &p, const stream &s)
{
	const char *relpath = s.relpath.c_str();
	const json &meta = *s.metadata;
	std::optional<double> number = json_dotget_number(meta, "lumo.tid");
	// A missing or non-numeric tid becomes 0 and is rejected just below.
	int tid = number ? json_number_to_int(*number) : 0;
	if (tid == 0) {
		error("thread_stream_get_tid", "cannot get attribute lumo.tid for stream: %s", relpath);
		error("create_thread", "cannot get thread tid from stream: %s", relpath);
		return nullptr;
	}
	if (tid < 0) {
		error("create_thread", "cannot get thread tid from stream: %s", relpath);
		return nullptr;
	}
	if (proc_find_thread(p, tid) != nullptr) {
		error("create_thread", "thread with tid %d already exists", tid);
		return nullptr;
	}

	auto t = std::make_unique<thread>();
	t->tid = tid;
	t->name = "thread." + std::to_string(tid);
	// This borrows the stream's metadata without copying it, so the trace has to outlive the
	// thread. report_liblumo_version reads through this pointer later.
	t->meta = &meta;
	// The check comes before proc_add_thread, so a thread whose stream did not finish is destroyed
	// here and does not enter the process.
	if (thread_load_metadata(meta, relpath) != 0) {
		error("create_thread", "thread_load_metadata failed: %s", relpath);
		return nullptr;
	}
	thread *added = t.get();
	if (proc_add_thread(p, std::move(t)) != 0) {
		error("create_thread", "failed to add thread to proc");
		return nullptr;
	}
	return added;
}

// ---- Sort criterion, sorting and numbering ----

int loom_set_rank_min(loom &l)
{
	if (l.rankMin != INT_MAX) {
		error("loom_set_rank_min", "rank_min already set");
		return -1;
	}
	// Ranks are all or nothing within a loom. Processes with ranks 5 and 4 give a minimum of 4,
	// ranks 5 and none are an error, and no ranks at all leave the minimum at INT_MAX with
	// rankEnabled 0.
	bool ranked = std::any_of(l.procs.begin(), l.procs.end(),
		[](const std::unique_ptr<proc> &p) { return p->rank >= 0; });
	if (!ranked) {
		debug("loom_set_rank_min", "loom %s has no rank information", l.name.c_str());
		return 0;
	}
	l.rankEnabled = 1;
	int lowest = INT_MAX;
	for (const auto &p : l.procs) {
		if (p->rank < 0) {
			error("loom_set_rank_min", "process %s has no rank information", p->name.c_str());
			return -1;
		}
		lowest = std::min(lowest, p->rank);
	}
	l.rankMin = lowest;
	debug("loom_set_rank_min", "loom %s has rank_min %d", l.name.c_str(), lowest);
	return 0;
}

// Sorting by rank needs ranks in all looms, since a loom without them has no minimum to compare.
// With no looms at all the flag still comes out as 1.
int set_sort_criteria(system &sys)
{
	bool all = true;
	bool any = false;
	for (const auto &l : sys.looms) {
		if (loom_set_rank_min(*l) != 0) {
			error("set_sort_criteria", "loom_set_rank_min failed");
			return -1;
		}
		if (l->rankEnabled)
			any = true;
		else
			all = false;
	}
	sys.sortByRank = all ? 1 : 0;
	if (all) {
		info("sorting looms by rank");
	} else {
		// Mixed looms fall back to sorting by name. Inside a loom that has ranks, the processes
		// are still sorted by rank.
		if (any)
			warning("missing rank in some looms, cannot sort CPUs by rank");
		info("sorting looms by name");
	}
	return 0;
}

// Sorts at each level, then numbers in one walk so that the global indices follow the sorted
// order. The sorts move owning pointers and not objects, so the maps and the stream map stay
// valid.
void sort_and_number(system &sys)
{
	if (sys.sortByRank) {
		// Looms with the same minimum rank keep their creation order, thanks to the stable sort.
		std::stable_sort(sys.looms.begin(), sys.looms.end(),
			[](const auto &a, const auto &b) { return a->rankMin < b->rankMin; });
	} else {
		std::stable_sort(sys.looms.begin(), sys.looms.end(),
			[](const auto &a, const auto &b) { return a->name < b->name; });
	}

	// The lists are rebuilt from nothing, so repeating the call would not add entries twice.
	sys.procs.clear();
	sys.threads.clear();
	sys.cpus.clear();
	sys.nphycpus = 0;
	for (size_t i = 0; i < sys.looms.size(); i++) {
		loom &l = *sys.looms[i];
		l.gindex = (int64_t) i;
		if (l.rankEnabled) {
			std::stable_sort(l.procs.begin(), l.procs.end(),
				[](const auto &a, const auto &b) { return a->rank < b->rank; });
		} else {
			std::stable_sort(l.procs.begin(), l.procs.end(),
				[](const auto &a, const auto &b) { return a->pid < b->pid; });
		}
		for (auto &p : l.procs) {
			std::stable_sort(p->threads.begin(), p->threads.end(),
				[](const auto &a, const auto &b) { return a->tid < b->tid; });
			// The list size before the push is the position the process is about to take, so the
			// index and the list position agree; threads and CPUs are numbered the same way.
			p->gindex = (int64_t) sys.procs.size();
			sys.procs.push_back(p.get());
			for (auto &t : p->threads) {
				t->gindex = (int64_t) sys.threads.size();
				sys.threads.push_back(t.get());
			}
		}
		// Physical CPUs are ordered by physical id; the logical index plays no part in their
		// global numbers.
		std::stable_sort(l.cpus.begin(), l.cpus.end(),
			[](const auto &a, const auto &b) { return a->phyid < b->phyid; });
		for (auto &c : l.cpus) {
			c->gindex = (int64_t) sys.cpus.size();
			sys.cpus.push_back(c.get());
			sys.nphycpus++;
		}
		// The virtual CPU takes the number after its loom's physical ones. Two looms with two CPUs
		// each give 0 and 1, virtual 2, then 3 and 4, virtual 5, so nphycpus is 4 and ncpus is 6.
		l.vcpu.gindex = (int64_t) sys.cpus.size();
		sys.cpus.push_back(&l.vcpu);
	}
	sys.nlooms = sys.looms.size();
	sys.nprocs = sys.procs.size();
	sys.nthreads = sys.threads.size();
	sys.ncpus = sys.cpus.size();
}

// ---- End of initialisation ----

int thread_init_end(thread &t)
{
	if (t.gindex < 0) {
		error("thread_init_end", "gindex not set");
		return -1;
	}
	if (t.meta == nullptr) {
		error("thread_init_end", "missing thread metadata for %s", t.name.c_str());
		return -1;
	}
	t.isInit = 1;
	return 0;
}

int proc_init_end(proc &p)
{
	if (p.gindex < 0) {
		error("proc_init_end", "gindex not set");
		return -1;
	}
	// The application id is required by now, while a missing rank is still acceptable.
	if (p.appid <= 0) {
		error("proc_init_end", "appid not set");
		return -1;
	}
	p.isInit = 1;
	return 0;
}

int cpu_init_end(cpu &c)
{
	if (c.gindex < 0) {
		error("cpu_init_end", "cpu gindex not set");
		return -1;
	}
	if (c.owner == nullptr) {
		error("cpu_init_end", "cpu loom not set");
		return -1;
	}
	char name[pathMax + 1];
	// The name uses the loom's global index, so it can be built only after the numbering. Physical
	// id 3 in loom 0 gives " CPU 0.3", and that loom's virtual CPU is "vCPU 0.*".
	if (c.isVirtual)
		snprintf(name, sizeof(name), "vCPU %zu.*", (size_t) c.owner->gindex);
	else
		snprintf(name, sizeof(name), " CPU %zu.%zu", (size_t) c.owner->gindex, (size_t) c.phyid);
	c.name = name;
	c.isInit = 1;
	return 0;
}

int loom_init_end(loom &l)
{
	if (l.rankEnabled && l.rankMin == INT_MAX) {
		error("loom_init_end", "rank_min not set");
		return -1;
	}
	// The virtual CPU does not count here: a loom needs at least one physical CPU.
	if (l.cpus.empty()) {
		error("loom_init_end", "loom %s has no physical CPUs", l.name.c_str());
		return -1;
	}
	if (l.procs.empty()) {
		error("loom_init_end", "loom %s has no processes", l.name.c_str());
		return -1;
	}
	// With n CPUs, each index must lie in 0 to n-1 and be used once, so a successful pass leaves
	// no empty slot. Four CPUs with indices 0, 1, 2 and 4 fail because 4 is out of range.
	l.cpusByIndex.assign(l.cpus.size(), nullptr);
	for (const auto &c : l.cpus) {
		if (c->index < 0 || (size_t) c->index >= l.cpus.size()) {
			error("loom_init_end", "cpu index out of bounds");
			return -1;
		}
		if (l.cpusByIndex[(size_t) c->index] != nullptr) {
			error("loom_init_end", "cpu with index %d already taken", c->index);
			return -1;
		}
		l.cpusByIndex[(size_t) c->index] = c.get();
	}
	l.isInit = 1;
	return 0;
}

// Closes the objects from the inside out: threads, processes and CPUs first, then their loom. It
// needs the indices from sort_and_number, and it stops at the first object that fails.
int init_end_system(system &sys)
{
	for (const auto &l : sys.looms) {
		for (const auto &p : l->procs) {
			for (const auto &t : p->threads) {
				if (thread_init_end(*t) != 0) {
					error("init_end_system", "thread_init_end failed");
					return -1;
				}
			}
		}
		for (const auto &p : l->procs) {
			if (proc_init_end(*p) != 0) {
				error("init_end_system", "proc_init_end failed");
				return -1;
			}
		}
		for (const auto &c : l->cpus) {
			if (cpu_init_end(*c) != 0) {
				error("init_end_system", "cpu_init_end failed");
				return -1;
			}
		}
		if (cpu_init_end(l->vcpu) != 0) {
			error("init_end_system", "cpu_init_end failed");
			return -1;
		}
		if (loom_init_end(*l) != 0) {
			error("init_end_system", "loom_init_end failed");
			return -1;
		}
	}
	info("loaded %zd looms, %zd processes, %zd threads and %zd cpus", (ssize_t) sys.nlooms, (ssize_t) sys.nprocs,
		(ssize_t) sys.nthreads, (ssize_t) sys.nphycpus);
	return 0;
}

// ---- Library version ----

int report_liblumo_version(const system &sys)
{
	// Without threads there is no version to report.
	if (sys.threads.empty()) {
		info("no thread streams, liblumo version unknown");
		return 0;
	}

	// The first thread in global order sets the reference that the others are compared with. These
	// pointers lead into the metadata and are not copies.
	const char *version = nullptr;
	const char *commit = nullptr;
	bool mixed = false;
	for (const thread *t : sys.threads) {
		if (t->meta == nullptr) {
			error("report_liblumo_version", "thread has no metadata %s", t->name.c_str());
			return -1;
		}
		const char *v = json_dotget_string(*t->meta, "lumo.lib.version");
		if (v == nullptr) {
			error("report_liblumo_version", "missing lumo.lib.version key in thread metadata: %s", t->name.c_str());
			return -1;
		}
		const char *c = json_dotget_string(*t->meta, "lumo.lib.commit");
		if (c == nullptr) {
			error("report_liblumo_version", "missing lumo.lib.commit key in thread metadata: %s", t->name.c_str());
			return -1;
		}
		if (version == nullptr) {
			version = v;
			commit = c;
			continue;
		}
		// Version and commit are compared separately, so one thread can produce two warnings. A
		// difference does not fail the load, but a missing key does.
		if (strcmp(v, version) != 0) {
			warning("thread is using a different liblumo version (%s): %s", v, t->name.c_str());
			mixed = true;
		}
		if (strcmp(c, commit) != 0) {
			warning("thread is using a different liblumo commit (%s): %s", c, t->name.c_str());
			mixed = true;
		}
	}
	if (mixed)
		warning("mixed versions of liblumo detected");
	else
		info("generated with liblumo version %s commit %s", version, commit);
	return 0;
}

int load_mirtu_info(system &sys, const char *path)
{
	sys.mirtu = std::make_unique<mirtu_info>();
	int result = mirtu_info_load(*sys.mirtu, path);
	// Unreadable: the run ends at once, silently.
	if (result == 1)
		exit(1);
	if (result != 0) {
		error("system_init", "mirtu info failed");
		return -1;
	}
	return 0;
}

} // namespace

proc *loom_find_proc(loom &l, int pid)
{
	auto found = l.procsByPid.find(pid);
	return found != l.procsByPid.end() ? found->second : nullptr;
}

thread *proc_find_thread(proc &p, int tid)
{
	auto found = p.threadsByTid.find(tid);
	return found != p.threadsByTid.end() ? found->second : nullptr;
}

cpu *loom_find_cpu(loom &l, int phyid)
{
	if (phyid == -1)
		return &l.vcpu;
	auto found = l.cpusByPhyid.find(phyid);
	return found != l.cpusByPhyid.end() ? found->second : nullptr;
}

cpu *loom_get_cpu_by_index(loom &l, int index)
{
	// The table is empty until loom_init_end fills it, so before that each index gives null.
	if (index < 0 || (size_t) index >= l.cpusByIndex.size())
		return nullptr;
	return l.cpusByIndex[(size_t) index];
}

lpt *system_get_lpt(stream &s)
{
	lpt *entry = s.lptEntry;
	if (entry == nullptr)
		return nullptr;
	// The entry must point back to the stream it was reached from; otherwise the caller would act
	// on another thread's objects.
	if (entry->s != &s)
		vdie("system_get_lpt", "inconsistent stream in lpt map");
	return entry;
}

int create_system(system &sys, trace &t)
{
	sys.tr = &t;
	sys.lpts.clear();
	// The reserve counts the skipped streams as well, so it is an upper bound. Without it a
	// push_back could reallocate and leave the lptEntry pointers of earlier streams dangling.
	sys.lpts.reserve(t.streams.size());
	for (const auto &owned : t.streams) {
		stream &s = *owned;
		// Checked first because the functions below dereference the metadata without a test.
		if (!s.metadata)
			vdie("stream_metadata", "stream metadata is NULL: %s", s.relpath.c_str());

		int kind = is_thread_stream(s);
		if (kind < 0) {
			error("create_system", "is_thread_stream failed");
			return -1;
		}
		if (kind == 0) {
			warning("ignoring unknown stream %s", s.relpath.c_str());
			continue;
		}

		// The order follows ownership: the process is looked up inside the loom, and the thread
		// inside the process.
		loom *l = create_loom(sys, s);
		if (l == nullptr) {
			error("create_system", "create_loom failed");
			return -1;
		}
		proc *p = create_proc(*l, s);
		if (p == nullptr) {
			error("create_system", "create_proc failed");
			return -1;
		}
		thread *th = create_thread(*p, s);
		if (th == nullptr) {
			error("create_system", "create_thread failed");
			return -1;
		}

		sys.lpts.push_back({&s, l, p, th});
		s.lptEntry = &sys.lpts.back();
	}
	return 0;
}

int system_init(system &sys, const emu_args &args, trace &t)
{
	// The arguments and the trace are kept by address, so both must outlive the system.
	sys.args = &args;
	if (create_system(sys, t) != 0) {
		error("system_init", "create system failed");
		return -1;
	}
	if (set_sort_criteria(sys) != 0) {
		error("system_init", "set_sort_criteria failed");
		return -1;
	}
	// This must come before init_end_system, which rejects objects that have no global index.
	sort_and_number(sys);
	if (init_end_system(sys) != 0) {
		error("system_init", "init_end_system failed");
		return -1;
	}
	if (report_liblumo_version(sys) != 0) {
		error("system_init", "report_liblumo_version failed");
		return -1;
	}
	if (load_clock_offsets(sys.clkoffTable, args) != 0) {
		error("system_init", "load_clock_offsets() failed");
		return -1;
	}
	if (init_offsets(sys, sys.clkoffTable) != 0) {
		error("system_init", "init_offsets() failed");
		return -1;
	}
	// The table is loaded when a file was given. load_mirtu_info prints its own error, so none is
	// added here.
	if (args.mirtuFile != nullptr && load_mirtu_info(sys, args.mirtuFile) != 0)
		return -1;
	return 0;
}

} // namespace lumoemu
