// Building the system tree from the metadata: every error path as a chain
// of messages, sorting and numbering, and the library-version report.

#include <gtest/gtest.h>

#include "EmuTestSupport.hpp"

using namespace lumoemu;
using testtrace::event;
using testtrace::Thread;

namespace {

// Builds the smallest stream the tests need: one event and no CPUs unless they are given. Each CPU
// is a pair of index, then physical id, so {1, 9} is index 1 of physical CPU 9. A thread may omit
// its CPUs when another stream of the same loom declares them.
Thread threadOf(const std::string &loom, int pid, int tid, std::vector<testtrace::Cpu> cpus = {})
{
	Thread th;
	th.loom = loom;
	th.pid = pid;
	th.tid = tid;
	th.cpus = std::move(cpus);
	th.events = {event("OHx", 100)};
	return th;
}

// The valid starting point of the error table: host, pid 1, tid 1 and CPU index 0 with physical id
// 0, stored at the path R1. Cases change one property of it, so the chain of messages can be
// traced to that property.
Thread base()
{
	return threadOf("host", 1, 1, {{0, 0}});
}

// Sets both rank values without checking them, because the table needs impossible pairs such as
// rank -1, rank 2 of 2, or 0 ranks.
Thread ranked(Thread th, int rank, int nranks)
{
	th.rank = rank;
	th.nranks = nranks;
	return th;
}

// Stores a callback that changes the metadata built from the other fields. This is how a test
// removes a key or gives it a wrong JSON type, which the typed fields of Thread cannot express.
Thread edited(Thread th, std::function<void(nlohmann::ordered_json &)> edit)
{
	th.editMetadata = std::move(edit);
	return th;
}

// Adds a metadata value under a dotted key. It takes precedence over the value derived from the
// fields: cpus_empty starts from base(), which has one CPU, and the loader must still see an empty
// array.
Thread withKey(Thread th, const std::string &key, nlohmann::ordered_json value)
{
	th.extra.push_back({key, std::move(value)});
	return th;
}

// Sets the stream's folder by hand, independent of its ids. Two streams with the same loom, pid
// and tid need it to be stored side by side, as in tid_twice, and loom names that cannot serve as
// a folder name need it too.
Thread inFolder(Thread th, const std::string &folder)
{
	th.folder = folder;
	return th;
}

// Works only on direct members of the "lumo" object. A nested key such as lib.version has to be
// erased through its own parent object, as lib_version_missing does.
void erase(nlohmann::ordered_json &meta, const std::string &key)
{
	meta["lumo"].erase(key);
}

// Holds a temporary directory and one loaded trace per test. A test calls load() first and init()
// second, with its own MessageCapture created in between, so that it sees the messages of
// system_init alone.
class EmuSystem : public ::testing::Test {
protected:
	TempDir _dir;
	// Initialised from _dir, so it must stay declared after it: members are constructed in order
	// of declaration.
	std::string _root = _dir / "t";
	LoadedTrace _loaded;

	// Writes and loads the trace; the messages of loading are not kept.
	void load(const std::vector<Thread> &threads)
	{
		testtrace::writeTrace(_root, threads);
		MessageCapture quiet;
		// A fatal assertion leaves only this function, not the test that called it. The messages
		// captured so far are printed with the failure, since they are dropped otherwise.
		ASSERT_EQ(trace_load(_loaded.t, _root.c_str()), 0) << quiet.text();
		// Taken from the loaded trace, so it can be set only once trace_load has succeeded.
		_loaded.args.tracedir = _loaded.t.tracedir.c_str();
	}

	// Returns the raw result instead of asserting on it, because the error table expects -1 and
	// the other tests expect 0. It relies on load() having filled the trace and args.tracedir.
	int init()
	{
		return system_init(_loaded.sys, _loaded.args, _loaded.t);
	}
};

// ---- Error paths ----

struct SystemCase {
	// Becomes part of the test's name, so it must be unique within the table and contain only
	// letters, digits and underscores.
	const char *label;
	std::vector<Thread> threads;
	// All ERROR lines in the order they are printed: the function that found the problem comes
	// first, then each caller up to system_init.
	std::vector<std::string> errors;
};

// Path of the stream that base() describes, made of loom, pid and tid. The table further down
// copies these strings while the program starts, and globals of one file are initialised in order
// of definition, so they must stay above it.
const std::string R1 = "loom.host/proc.1/thread.1";
const std::string R2 = "loom.host/proc.1/thread.2";
// Closes each chain that breaks while the tree is being created. Failures in sorting, in the final
// step or in the version report end with a different system_init line.
const char *systemFailed = "lumoemu: ERROR: system_init: create system failed";

// Appends the four lines that callers print after a loom's CPUs fail to load. The head holds the
// inner messages, complete with prefix. relpath names the stream being read at that moment, which
// is R2 when the conflict shows up only in the second thread.
std::vector<std::string> loomChain(std::vector<std::string> head, const std::string &relpath = R1)
{
	head.push_back("lumoemu: ERROR: loom_load_metadata: cannot load loom cpus");
	head.push_back("lumoemu: ERROR: create_loom: loom_load_metadata failed for stream: " + relpath);
	head.push_back("lumoemu: ERROR: create_system: create_loom failed");
	head.push_back(systemFailed);
	return head;
}

// Appends the callers' lines for a failure in a process's metadata. The head must not be empty,
// since its last message decides the wording of the first line added here.
std::vector<std::string> procChain(std::vector<std::string> head, const std::string &relpath = R1)
{
	// Both loaders share one chain that differs in a single word. A head ending in "load_appid:
	// appid must be >0" gives "load_appid failed", and one ending in "load_rank: rank -1 must be
	// >=0" gives "load_rank failed".
	bool appid = head.back().find("load_appid") != std::string::npos;
	head.push_back(std::string("lumoemu: ERROR: proc_load_metadata: ") + (appid ? "load_appid" : "load_rank") +
		" failed for stream: " + relpath);
	head.push_back("lumoemu: ERROR: create_proc: proc_load_metadata failed");
	head.push_back("lumoemu: ERROR: create_system: create_proc failed");
	head.push_back(systemFailed);
	return head;
}

// Lines for a pid that cannot be used. A value that reads as 0 counts as missing and prints the
// extra attribute line: that covers an absent key, 0, 0.5 and the text "1". A pid of -5 is read
// successfully and rejected one level up, so that line is left out.
std::vector<std::string> pidChain(bool missing)
{
	std::vector<std::string> lines;
	if (missing)
		lines.push_back("lumoemu: ERROR: proc_stream_get_pid: cannot get attribute lumo.pid for stream: " + R1);
	lines.push_back("lumoemu: ERROR: create_proc: cannot get proc pid from stream: " + R1);
	lines.push_back("lumoemu: ERROR: create_system: create_proc failed");
	lines.push_back(systemFailed);
	return lines;
}

// Same split as pidChain, for the tid: absent, 0 and text count as missing, while -1 is read and
// then rejected by create_thread.
std::vector<std::string> tidChain(bool missing)
{
	std::vector<std::string> lines;
	if (missing)
		lines.push_back("lumoemu: ERROR: thread_stream_get_tid: cannot get attribute lumo.tid for stream: " + R1);
	lines.push_back("lumoemu: ERROR: create_thread: cannot get thread tid from stream: " + R1);
	lines.push_back("lumoemu: ERROR: create_system: create_thread failed");
	lines.push_back(systemFailed);
	return lines;
}

// Lines for a failure after the whole tree was created, hence without systemFailed. Unlike in the
// other chain helpers, the head comes without its "lumoemu: ERROR: " prefix, which is added here.
std::vector<std::string> endChain(const std::string &head, const char *step)
{
	return {"lumoemu: ERROR: " + head, std::string("lumoemu: ERROR: init_end_system: ") + step + " failed",
		"lumoemu: ERROR: system_init: init_end_system failed"};
}

// Used as a loom name that must be refused for its length. No usual file system accepts it as a
// folder name, so its case stores the stream in the folder "x".
const std::string longName(4096, 'n');

// One broken trace per row, grouped in the order in which system_init meets the problems. Where
// two streams are listed, the first is valid and the second contradicts it. In cpu_index_mismatch,
// physical CPU 5 has index 0 in the first stream and 1 in the second, and the message prints the
// new index 1. In cpu_indices_0_1_3 there are three CPUs, so the indices must be 0 to 2 and 3 is
// out of bounds.
const SystemCase systemCases[] = {
	// Stream kind.
	{"part_missing", {edited(base(), [](auto &m) { erase(m, "part"); })},
		{"lumoemu: ERROR: is_thread_stream: cannot get attribute lumo.part for stream: " + R1,
			"lumoemu: ERROR: create_system: is_thread_stream failed", systemFailed}},
	{"part_not_text", {edited(base(), [](auto &m) { m["lumo"]["part"] = 1; })},
		{"lumoemu: ERROR: is_thread_stream: cannot get attribute lumo.part for stream: " + R1,
			"lumoemu: ERROR: create_system: is_thread_stream failed", systemFailed}},
	// Looms.
	{"loom_missing", {edited(base(), [](auto &m) { erase(m, "loom"); })},
		{"lumoemu: ERROR: loom_name: cannot get attribute lumo.loom for stream: " + R1,
			"lumoemu: ERROR: create_loom: loom_name failed", "lumoemu: ERROR: create_system: create_loom failed",
			systemFailed}},
	{"loom_with_slash", {inFolder(withKey(base(), "lumo.loom", "a/b"), "x")},
		{"lumoemu: ERROR: loom_init_begin: loom name cannot contain '/': a/b",
			"lumoemu: ERROR: create_loom: loom_init_begin failed",
			"lumoemu: ERROR: create_system: create_loom failed", systemFailed}},
	{"loom_name_too_long", {inFolder(withKey(base(), "lumo.loom", longName), "x")},
		{"lumoemu: ERROR: loom_init_begin: name too long: " + longName,
			"lumoemu: ERROR: create_loom: loom_init_begin failed",
			"lumoemu: ERROR: create_system: create_loom failed", systemFailed}},
	// Loom CPUs.
	{"cpus_empty", {withKey(base(), "lumo.loom_cpus", nlohmann::ordered_json::array())},
		loomChain({"lumoemu: ERROR: load_cpus: empty 'cpus' array in metadata"})},
	{"cpu_not_object", {withKey(base(), "lumo.loom_cpus", {1})},
		loomChain({"lumoemu: ERROR: load_cpus: json_array_get_object() failed for cpu"})},
	{"cpu_negative_index", {threadOf("host", 1, 1, {{-1, 0}})},
		loomChain({"lumoemu: ERROR: load_cpus: cpu index -1 out of bounds"})},
	{"cpu_negative_phyid", {threadOf("host", 1, 1, {{0, -1}})},
		loomChain({"lumoemu: ERROR: loom_add_cpu: cannot use negative cpu phyid -1",
			"lumoemu: ERROR: load_cpus: loom_add_cpu() failed"})},
	{"cpu_index_mismatch", {threadOf("host", 1, 1, {{0, 5}}), threadOf("host", 1, 2, {{1, 5}})},
		loomChain({"lumoemu: ERROR: load_cpus: mismatch index in existing cpu: 1"}, R2)},
	// Processes.
	{"pid_missing", {edited(base(), [](auto &m) { erase(m, "pid"); })}, pidChain(true)},
	{"pid_zero", {inFolder(edited(base(), [](auto &m) { m["lumo"]["pid"] = 0; }), R1)}, pidChain(true)},
	{"pid_below_one", {inFolder(edited(base(), [](auto &m) { m["lumo"]["pid"] = 0.5; }), R1)}, pidChain(true)},
	{"pid_text", {inFolder(edited(base(), [](auto &m) { m["lumo"]["pid"] = "1"; }), R1)}, pidChain(true)},
	{"pid_negative", {inFolder(edited(base(), [](auto &m) { m["lumo"]["pid"] = -5; }), R1)}, pidChain(false)},
	{"appid_text", {withKey(base(), "lumo.app_id", "1")},
		procChain({"lumoemu: ERROR: load_appid: appid must be >0, stream: " + R1})},
	{"appid_zero", {withKey(base(), "lumo.app_id", 0)},
		procChain({"lumoemu: ERROR: load_appid: appid must be >0, stream: " + R1})},
	{"appid_mismatch", {base(), withKey(threadOf("host", 1, 2), "lumo.app_id", 2)},
		procChain({"lumoemu: ERROR: load_appid: mismatch previous appid 1 with stream: " + R2}, R2)},
	{"appid_text_after_set", {base(), withKey(threadOf("host", 1, 2), "lumo.app_id", true)},
		procChain({"lumoemu: ERROR: load_appid: mismatch previous appid 1 with stream: " + R2}, R2)},
	{"rank_negative", {ranked(base(), -1, 2)},
		procChain({"lumoemu: ERROR: load_rank: rank -1 must be >=0, stream: " + R1})},
	{"rank_mismatch", {ranked(base(), 0, 2), ranked(threadOf("host", 1, 2), 1, 2)},
		procChain({"lumoemu: ERROR: load_rank: mismatch previous rank 0 with stream: " + R2}, R2)},
	{"nranks_missing", {edited(ranked(base(), 0, 2), [](auto &m) { erase(m, "nranks"); })},
		procChain({"lumoemu: ERROR: load_rank: missing lumo.nranks attribute: " + R1})},
	{"nranks_zero", {ranked(base(), 0, 0)},
		procChain({"lumoemu: ERROR: load_rank: nranks 0 must be >0, stream: " + R1})},
	// A value that is not a number reads as 0, the number printed.
	{"nranks_text", {edited(ranked(base(), 0, 2), [](auto &m) { m["lumo"]["nranks"] = "4"; })},
		procChain({"lumoemu: ERROR: load_rank: nranks 0 must be >0, stream: " + R1})},
	{"nranks_mismatch", {ranked(base(), 0, 2), ranked(threadOf("host", 1, 2), 0, 3)},
		procChain({"lumoemu: ERROR: load_rank: mismatch previous nranks 2 with stream: " + R2}, R2)},
	{"rank_not_below_nranks", {ranked(base(), 2, 2)},
		procChain({"lumoemu: ERROR: load_rank: rank 2 must be lower than nranks 2: " + R1})},
	// Threads.
	{"tid_missing", {edited(base(), [](auto &m) { erase(m, "tid"); })}, tidChain(true)},
	{"tid_zero", {inFolder(edited(base(), [](auto &m) { m["lumo"]["tid"] = 0; }), R1)}, tidChain(true)},
	{"tid_text", {inFolder(edited(base(), [](auto &m) { m["lumo"]["tid"] = "1"; }), R1)}, tidChain(true)},
	{"tid_negative", {inFolder(edited(base(), [](auto &m) { m["lumo"]["tid"] = -1; }), R1)}, tidChain(false)},
	{"tid_twice", {base(), inFolder(base(), "other")},
		{"lumoemu: ERROR: create_thread: thread with tid 1 already exists",
			"lumoemu: ERROR: create_system: create_thread failed", systemFailed}},
	{"finished_missing", {[] {
		 // The flag is a plain field of Thread with no helper of its own, so a lambda called on
		 // the spot builds the value. The next two rows reach the same message through the
		 // metadata: 0 and the text "1" count as missing too.
		 Thread th = base();
		 th.finished = false;
		 return th;
	 }()},
		{"lumoemu: ERROR: thread_load_metadata: missing lumo.finished: " + R1,
			"lumoemu: ERROR: create_thread: thread_load_metadata failed: " + R1,
			"lumoemu: ERROR: create_system: create_thread failed", systemFailed}},
	{"finished_zero", {edited(base(), [](auto &m) { m["lumo"]["finished"] = 0; })},
		{"lumoemu: ERROR: thread_load_metadata: missing lumo.finished: " + R1,
			"lumoemu: ERROR: create_thread: thread_load_metadata failed: " + R1,
			"lumoemu: ERROR: create_system: create_thread failed", systemFailed}},
	{"finished_text", {edited(base(), [](auto &m) { m["lumo"]["finished"] = "1"; })},
		{"lumoemu: ERROR: thread_load_metadata: missing lumo.finished: " + R1,
			"lumoemu: ERROR: create_thread: thread_load_metadata failed: " + R1,
			"lumoemu: ERROR: create_system: create_thread failed", systemFailed}},
	// Sort criterion.
	{"ranked_loom_with_unranked_process", {ranked(base(), 0, 2), threadOf("host", 2, 3)},
		{"lumoemu: ERROR: loom_set_rank_min: process proc.2 has no rank information",
			"lumoemu: ERROR: set_sort_criteria: loom_set_rank_min failed",
			"lumoemu: ERROR: system_init: set_sort_criteria failed"}},
	// End of initialisation.
	{"appid_missing", {edited(base(), [](auto &m) { erase(m, "app_id"); })},
		endChain("proc_init_end: appid not set", "proc_init_end")},
	{"loom_without_cpus", {threadOf("host", 1, 1)},
		endChain("loom_init_end: loom host has no physical CPUs", "loom_init_end")},
	{"cpu_indices_0_1_3", {threadOf("host", 1, 1, {{0, 0}, {1, 1}, {3, 2}})},
		endChain("loom_init_end: cpu index out of bounds", "loom_init_end")},
	{"cpu_index_taken", {threadOf("host", 1, 1, {{0, 0}, {0, 1}})},
		endChain("loom_init_end: cpu with index 0 already taken", "loom_init_end")},
	// Library version.
	{"lib_version_missing", {edited(base(), [](auto &m) { m["lumo"]["lib"].erase("version"); })},
		{"lumoemu: ERROR: report_liblumo_version: missing lumo.lib.version key in thread metadata: thread.1",
			"lumoemu: ERROR: system_init: report_liblumo_version failed"}},
	{"lib_commit_not_text", {edited(base(), [](auto &m) { m["lumo"]["lib"]["commit"] = 7; })},
		{"lumoemu: ERROR: report_liblumo_version: missing lumo.lib.commit key in thread metadata: thread.1",
			"lumoemu: ERROR: system_init: report_liblumo_version failed"}},
};

// Takes the parameter through WithParamInterface because EmuSystem already derives from
// ::testing::Test. TestWithParam would bring in that base a second time.
class EmuSystemError : public EmuSystem, public ::testing::WithParamInterface<SystemCase> {};

// Compares the full list, so an additional, absent or reordered message fails just as a wrong text
// does.
TEST_P(EmuSystemError, ChainOfMessages)
{
	load(GetParam().threads);
	MessageCapture capture(_dir.path());
	EXPECT_EQ(init(), -1);
	EXPECT_EQ(capture.lines("ERROR"), GetParam().errors);
}

// Names each instance after its label instead of its position, so adding a row does not rename the
// others.
INSTANTIATE_TEST_SUITE_P(Metadata, EmuSystemError, ::testing::ValuesIn(systemCases),
	[](const auto &info) { return std::string(info.param.label); });

// ---- Sorting and numbering ----

TEST_F(EmuSystem, NumbersLoomsProcessesThreadsAndCpus)
{
	// Creation order differs from every sorted order.
	load({threadOf("zeta.2", 30, 301, {{1, 9}, {0, 4}}), threadOf("alpha", 20, 202, {{0, 7}}),
		threadOf("zeta.2", 10, 102), threadOf("alpha", 20, 201, {{1, 3}, {0, 7}}),
		// CPU members missing read as 0: index 0 of physical CPU 0.
		withKey(threadOf("zeta.2", 10, 101), "lumo.loom_cpus", nlohmann::ordered_json::array({{{"index", 2}}}))});
	MessageCapture capture(_dir.path());
	ASSERT_EQ(init(), 0) << capture.text();
	// Qualified because the C library declares a function called system, which makes the bare name
	// ambiguous under the using directive.
	const lumoemu::system &sys = _loaded.sys;

	// Fatal on purpose: the lines below index the first two looms.
	ASSERT_EQ(sys.nlooms, 2u);
	EXPECT_EQ(sys.looms[0]->name, "alpha");
	EXPECT_EQ(sys.looms[1]->name, "zeta.2");
	// The host name is the part of the loom name before the dot, so "zeta.2" gives "zeta".
	EXPECT_EQ(sys.looms[1]->hostname, "zeta");

	// Each string joins owner, name and global index, so one comparison checks sorting, numbering
	// and ownership together.
	std::vector<std::string> procs;
	for (const proc *p : sys.procs)
		procs.push_back(p->owner->name + "/" + p->name + "#" + std::to_string(p->gindex));
	// Looms come first by name, then processes by pid within their loom. The numbers continue
	// across looms: proc.20 gets 0 although 10 is the lower pid, because alpha sorts before
	// zeta.2.
	std::vector<std::string> expectedProcs = {"alpha/proc.20#0", "zeta.2/proc.10#1", "zeta.2/proc.30#2"};
	EXPECT_EQ(procs, expectedProcs);

	std::vector<std::string> threads;
	for (const lumoemu::thread *t : sys.threads)
		threads.push_back(t->owner->name + "/" + t->name + "#" + std::to_string(t->gindex));
	// Threads follow the order of their processes and then their tid. The trace lists 202 before
	// 201, yet 201 gets number 0.
	std::vector<std::string> expectedThreads = {"proc.20/thread.201#0", "proc.20/thread.202#1",
		"proc.10/thread.101#2", "proc.10/thread.102#3", "proc.30/thread.301#4"};
	EXPECT_EQ(threads, expectedThreads);

	// A loom's physical CPUs by physical id, then its virtual CPU.
	std::vector<std::string> cpus;
	for (const cpu *c : sys.cpus)
		cpus.push_back("[" + c->name + "] " + std::to_string(c->index) + "/" + std::to_string(c->phyid) + "#" +
			std::to_string(c->gindex));
	// A name holds the loom's position and the physical id, so "CPU 0.3" is physical CPU 3 of
	// alpha. Sorting uses the physical id and not the index: alpha's CPU 3 has index 1 and still
	// precedes CPU 7 with index 0. CPU 7 is declared by two threads and appears once. The virtual
	// CPU has -1 for both values.
	std::vector<std::string> expectedCpus = {"[ CPU 0.3] 1/3#0", "[ CPU 0.7] 0/7#1", "[vCPU 0.*] -1/-1#2",
		"[ CPU 1.0] 2/0#3", "[ CPU 1.4] 0/4#4", "[ CPU 1.9] 1/9#5", "[vCPU 1.*] -1/-1#6"};
	EXPECT_EQ(cpus, expectedCpus);
	// Counts the virtual CPUs as well: 2 physical in alpha and 3 in zeta.2, plus one virtual CPU
	// for each loom.
	EXPECT_EQ(sys.ncpus, 7u);
	EXPECT_EQ(sys.nphycpus, 5u);

	// Lookups.
	loom &zeta = *sys.looms[1];
	// The search covers one loom only. Process 20 exists, but in alpha, so the next lookup must
	// return null.
	EXPECT_EQ(loom_find_proc(zeta, 30)->gindex, 2);
	EXPECT_EQ(loom_find_proc(zeta, 20), nullptr);
	EXPECT_EQ(proc_find_thread(*loom_find_proc(zeta, 10), 102)->gindex, 3);
	EXPECT_EQ(proc_find_thread(*loom_find_proc(zeta, 10), 301), nullptr);
	// Searches by physical id, where -1 stands for the loom's virtual CPU. Physical id 3 belongs
	// to alpha alone and is therefore not found here.
	EXPECT_EQ(loom_find_cpu(zeta, 9)->gindex, 5);
	EXPECT_EQ(loom_find_cpu(zeta, -1), &zeta.vcpu);
	EXPECT_EQ(loom_find_cpu(zeta, 3), nullptr);
	// Searches by index, which for zeta.2 runs from 0 to 2. Here -1 gives null and not the virtual
	// CPU, in contrast to loom_find_cpu.
	EXPECT_EQ(loom_get_cpu_by_index(zeta, 2)->phyid, 0);
	EXPECT_EQ(loom_get_cpu_by_index(zeta, 3), nullptr);
	EXPECT_EQ(loom_get_cpu_by_index(zeta, -1), nullptr);
	for (const auto &l : sys.looms)
		EXPECT_TRUE(l->isInit);

	// Every thread stream points at its owners.
	for (const auto &s : _loaded.t.streams) {
		lpt *entry = system_get_lpt(*s);
		ASSERT_NE(entry, nullptr);
		EXPECT_EQ(entry->s, s.get());
		// Compares addresses: the thread refers to the metadata inside the stream instead of a
		// copy, so the stream has to outlive any use of it.
		EXPECT_EQ(entry->t->meta, &*s->metadata);
		EXPECT_EQ(entry->t->owner, entry->p);
		EXPECT_EQ(entry->p->owner, entry->l);
	}

	// The complete output of a successful run. The 5 cpus reported are the physical ones, not the
	// 7 entries of sys.cpus. The clock warning does not make system_init fail.
	std::vector<std::string> expectedMessages = {"lumoemu: INFO: sorting looms by name",
		"lumoemu: INFO: loaded 2 looms, 3 processes, 5 threads and 5 cpus",
		"lumoemu: INFO: generated with liblumo version 1.13.0 commit unknown",
		"lumoemu: WARN: no clock offset file loaded with 2 looms"};
	EXPECT_EQ(capture.lines(), expectedMessages);
}

TEST_F(EmuSystem, SortsByRankWhenEveryLoomHasRanks)
{
	// Loom a holds ranks 3 and 2 and loom b holds 1 and 0, so sorting by rank must reverse the
	// order that names would give.
	load({ranked(threadOf("a", 1, 11, {{0, 0}}), 3, 4), ranked(threadOf("a", 2, 21), 2, 4),
		ranked(threadOf("b", 7, 71, {{0, 0}}), 1, 4), ranked(threadOf("b", 5, 51), 0, 4)});
	MessageCapture capture;
	ASSERT_EQ(init(), 0) << capture.text();
	const lumoemu::system &sys = _loaded.sys;
	EXPECT_TRUE(sys.sortByRank);
	EXPECT_EQ(sys.looms[0]->name, "b");
	// A loom is placed by the lowest rank among its processes: min(1, 0) = 0 for b and min(3, 2) =
	// 2 for a.
	EXPECT_EQ(sys.looms[0]->rankMin, 0);
	EXPECT_EQ(sys.looms[1]->rankMin, 2);
	std::vector<int> pids;
	for (const proc *p : sys.procs)
		pids.push_back(p->pid);
	// These pids have the ranks 0, 1, 2 and 3. Sorting by pid would have put 5 before 7 as well,
	// but 1 before 2.
	EXPECT_EQ(pids, (std::vector<int>{5, 7, 2, 1}));
	EXPECT_EQ(capture.lines()[0], "lumoemu: INFO: sorting looms by rank");
}

TEST_F(EmuSystem, MixedRankedAndUnrankedLoomsSortByName)
{
	// Ranks are all or nothing at two levels. One loom without ranks only turns off sorting by
	// rank, with a warning, while a ranked loom holding an unranked process is an error, as
	// ranked_loom_with_unranked_process shows.
	load({ranked(threadOf("b", 1, 11, {{0, 0}}), 0, 2), threadOf("a", 2, 21, {{0, 0}})});
	MessageCapture capture;
	ASSERT_EQ(init(), 0) << capture.text();
	EXPECT_FALSE(_loaded.sys.sortByRank);
	EXPECT_EQ(_loaded.sys.looms[0]->name, "a");
	std::vector<std::string> lines = capture.lines();
	// Only the first two messages matter here; the later ones belong to counting and version
	// reporting.
	std::vector<std::string> head(lines.begin(), lines.begin() + 2);
	std::vector<std::string> expected = {"lumoemu: WARN: missing rank in some looms, cannot sort CPUs by rank",
		"lumoemu: INFO: sorting looms by name"};
	EXPECT_EQ(head, expected);
}

TEST_F(EmuSystem, RankedProcessesOfEqualRankKeepTraceOrder)
{
	// Ranks need not be unique; the sorts are stable.
	load({ranked(threadOf("a", 9, 1, {{0, 0}}), 0, 2), ranked(threadOf("a", 3, 1), 0, 2)});
	// Both threads have tid 1, which is no conflict because they belong to different processes.
	// Within a single process it is the error of tid_twice.
	MessageCapture capture;
	ASSERT_EQ(init(), 0) << capture.text();
	// Trace order is path order: proc.3 before proc.9.
	EXPECT_EQ(_loaded.sys.procs[0]->pid, 3);
	EXPECT_EQ(_loaded.sys.procs[1]->pid, 9);
}

TEST_F(EmuSystem, RankAsTextCountsAsZero)
{
	load({edited(ranked(base(), 1, 2), [](auto &m) { m["lumo"]["rank"] = "x"; })});
	MessageCapture capture;
	ASSERT_EQ(init(), 0) << capture.text();
	// The key is present, so the process counts as ranked, and 0 passes the check against nranks
	// 2. The same reading of text as 0 is fatal for nranks, which must be above 0.
	EXPECT_EQ(_loaded.sys.procs[0]->rank, 0);
	EXPECT_EQ(_loaded.sys.procs[0]->nranks, 2);
}

TEST_F(EmuSystem, RankAndCpusFromAnyStreamOfTheProcess)
{
	// The thread that declared them carries them; the others need not.
	load({ranked(threadOf("host", 1, 1), 1, 2), threadOf("host", 1, 2, {{0, 4}}), threadOf("host", 1, 3, {{1, 5}, {0, 4}})});
	MessageCapture capture;
	ASSERT_EQ(init(), 0) << capture.text();
	EXPECT_EQ(_loaded.sys.procs[0]->rank, 1);
	// Physical CPU 4 is declared by two threads with the same index 0, which is accepted and
	// counted once. Together with CPU 5 that makes two.
	EXPECT_EQ(_loaded.sys.nphycpus, 2u);
}

TEST_F(EmuSystem, UnknownStreamKindIsSkipped)
{
	// The stream is otherwise a valid thread of the same process, so only its kind can be the
	// reason for skipping it.
	Thread other = withKey(threadOf("host", 1, 2), "lumo.part", "proc");
	load({base(), other});
	MessageCapture capture;
	ASSERT_EQ(init(), 0) << capture.text();
	EXPECT_EQ(capture.lines()[0], "lumoemu: WARN: ignoring unknown stream " + R2);
	EXPECT_EQ(_loaded.sys.nthreads, 1u);
	// It stays in the trace without owners.
	ASSERT_EQ(_loaded.t.streams.size(), 2u);
	// A null entry is how callers recognise a stream that has no place in the tree.
	EXPECT_EQ(system_get_lpt(*_loaded.t.streams[1]), nullptr);
}

// GoogleTest runs suites whose names end in DeathTest before the others, hence the separate, empty
// fixture.
class EmuSystemDeathTest : public EmuSystem {};

TEST_F(EmuSystemDeathTest, InconsistentStreamMapIsFatal)
{
	load({base()});
	{
		// The inner block ends this capture before the death check, which matches its pattern
		// against what the dying child process writes to stderr.
		MessageCapture capture;
		ASSERT_EQ(init(), 0);
	}
	stream other;
	// The borrowed entry still points back at the first stream, so looking it up through another
	// stream exposes the mismatch. It needs a successful init(), since without an entry there
	// would be nothing to compare.
	other.lptEntry = _loaded.t.streams[0]->lptEntry;
	EXPECT_DEATH(system_get_lpt(other), "FATAL: system_get_lpt: inconsistent stream in lpt map");
}

TEST_F(EmuSystem, DebugLinesOnlyWhenAsked)
{
	load({ranked(base(), 0, 1), threadOf("host", 1, 2)});
	MessageCapture capture;
	// A global switch, turned on after load() so that only system_init runs with it, and turned
	// off again before the second half of the test.
	is_debug_enabled = 1;
	ASSERT_EQ(init(), 0);
	// The first line comes from the loom's virtual CPU, which is set up before the loom reports
	// its own creation. The "has no rank" line comes from the second thread, which declares none.
	// It does not undo the rank set by the first, as the final rank_min of 0 shows.
	std::vector<std::string> expected = {"lumoemu: DEBUG: cpu_init_begin: cpu init -1",
		"lumoemu: DEBUG: loom_init_begin: creating new loom host", "lumoemu: DEBUG: cpu_init_begin: cpu init 0",
		"lumoemu: DEBUG: proc_init_begin: created proc proc.1",
		"lumoemu: DEBUG: load_rank: process proc.1 rank=0 nranks=1",
		"lumoemu: DEBUG: load_rank: process proc.1 has no rank",
		"lumoemu: DEBUG: loom_set_rank_min: loom host has rank_min 0"};
	EXPECT_EQ(capture.lines("DEBUG"), expected);

	is_debug_enabled = 0;
	// The first trace already has its system tree, so the quiet run loads the same files into a
	// fresh one.
	LoadedTrace again;
	MessageCapture quiet;
	ASSERT_EQ(trace_load(again.t, _root.c_str()), 0);
	again.args.tracedir = _root.c_str();
	ASSERT_EQ(system_init(again.sys, again.args, again.t), 0);
	EXPECT_TRUE(quiet.lines("DEBUG").empty());
}

// ---- Library version ----

TEST_F(EmuSystem, MixedLibraryVersions)
{
	// The first thread supplies the reference version and commit. The second differs only in
	// version and the third only in commit, so each gets exactly one warning.
	load({base(), edited(threadOf("host", 1, 2), [](auto &m) { m["lumo"]["lib"]["version"] = "1.12.0"; }),
		edited(threadOf("host", 1, 3), [](auto &m) { m["lumo"]["lib"]["commit"] = "abc"; })});
	MessageCapture capture;
	ASSERT_EQ(init(), 0);
	std::vector<std::string> expected = {"lumoemu: WARN: thread is using a different liblumo version (1.12.0): thread.2",
		"lumoemu: WARN: thread is using a different liblumo commit (abc): thread.3",
		"lumoemu: WARN: mixed versions of liblumo detected"};
	// Differences are reported per thread and then summed up in one line. They stay warnings, and
	// system_init still returns 0.
	EXPECT_EQ(capture.lines("WARN"), expected);
}

// With no thread there is no reference version: one line says so.
TEST_F(EmuSystem, TraceWithoutThreads)
{
	load({withKey(base(), "lumo.part", "other")});
	MessageCapture capture;
	ASSERT_EQ(init(), 0);
	// A skipped stream leaves nothing behind: its loom is not created either, and so there is no
	// virtual CPU.
	EXPECT_EQ(_loaded.sys.nlooms, 0u);
	EXPECT_EQ(_loaded.sys.ncpus, 0u);
	// With no looms, none lacks a rank, so the rank order is chosen. The clock offset warning seen
	// with two looms does not appear.
	std::vector<std::string> expected = {"lumoemu: WARN: ignoring unknown stream " + R1,
		"lumoemu: INFO: sorting looms by rank", "lumoemu: INFO: loaded 0 looms, 0 processes, 0 threads and 0 cpus",
		"lumoemu: INFO: no thread streams, liblumo version unknown"};
	EXPECT_EQ(capture.lines(), expected);
}

} // namespace
