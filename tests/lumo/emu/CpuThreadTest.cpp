// Threads and CPUs of an emulated system: states, CPU occupancy, their
// channels and their rows in the "thread" and "cpu" traces.  Each case loads
// a small fixture trace through emu_init and then drives the objects
// directly, propagating the bay as the replay would after each event.

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "emu/CpuThread.hpp"
#include "emu/Emu.hpp"
#include "lumo/emu/EmuTestSupport.hpp"

using namespace lumoemu;
using namespace testtrace;

namespace {

struct Loaded {
	TempDir dir;
	std::unique_ptr<MessageCapture> messages;
	std::unique_ptr<emu> e = std::make_unique<emu>();

	explicit Loaded(std::vector<Thread> threads, std::vector<std::string> options = {})
	{
		setenv("LUMO_CONFIG_DIR", LUMO_SHIPPED_CONFIG_DIR, 1);
		writeTrace(dir.path(), threads);
		messages = std::make_unique<MessageCapture>(dir.path());
		std::vector<std::string> args = {"lumoemu"};
		args.insert(args.end(), options.begin(), options.end());
		args.push_back(dir.path());
		std::vector<char *> argv;
		for (std::string &a : args)
			argv.push_back(a.data());
		argv.push_back(nullptr);
		EXPECT_EQ(emu_init(e.get(), (int) args.size(), argv.data()), 0) << messages->text();
		messages->clear();
	}

	thread *th(size_t i)
	{
		return e->sys.threads.at(i);
	}

	cpu *physical(size_t i)
	{
		return e->sys.cpus.at(i);
	}

	cpu *vcpu()
	{
		return &e->sys.looms.at(0)->vcpu;
	}

	// What the replay does after every event.
	void propagate()
	{
		ASSERT_EQ(bay_propagate(&e->b), 0) << messages->text();
	}

	// Places a thread on c in the given state, as the core model does.
	void place(thread *t, cpu *c, int state)
	{
		ASSERT_EQ(thread_set_cpu(t, c), 0) << messages->text();
		ASSERT_EQ(thread_set_state(t, state), 0) << messages->text();
	}
};

Thread withCpus(int tid)
{
	Thread t;
	t.tid = tid;
	t.cpus = {{0, 0}, {1, 1}};
	return t;
}

value chanValue(cpu *c, int index)
{
	return chan_read(&c->chans[index]);
}

TEST(CpuThread, TwoRunningThreadsFailOnAPhysicalCpuAndShareTheVirtualOne)
{
	{
	Loaded sys({withCpus(1), withCpus(2)});
	cpu *c = sys.physical(0);
	sys.place(sys.th(0), c, TH_ST_RUNNING);
	ASSERT_EQ(cpu_add_thread(c, sys.th(0)), 0);
	sys.propagate();
	sys.place(sys.th(1), c, TH_ST_RUNNING);
	EXPECT_EQ(cpu_add_thread(c, sys.th(1)), -1);
	EXPECT_EQ(sys.messages->lines("ERROR"), (std::vector<std::string>{
		"lumoemu: ERROR: cpu_update: physical cpu  CPU 0.0 has 2 threads running at the same time",
		"lumoemu: ERROR: cpu_add_thread: cpu_update failed",
	}));
	}

	// One emulator at a time: the model descriptors hold its tables.
	Loaded virt({withCpus(1), withCpus(2)});
	cpu *v = virt.vcpu();
	for (size_t i = 0; i < 2; i++) {
		virt.place(virt.th(i), v, TH_ST_RUNNING);
		ASSERT_EQ(cpu_add_thread(v, virt.th(i)), 0) << virt.messages->text();
		virt.propagate();
	}
	EXPECT_TRUE(value_is_equal(chanValue(v, CPU_CHAN_NRUN), value_int64(2)));
	EXPECT_EQ(v->thRunning, nullptr);
	EXPECT_TRUE(value_is_null(chanValue(v, CPU_CHAN_TID)));
	EXPECT_TRUE(value_is_null(chanValue(v, CPU_CHAN_THRUN)));
}

TEST(CpuThread, OneRunningAndOneCoolingThread)
{
	Loaded sys({withCpus(1), withCpus(2)});
	cpu *c = sys.vcpu();
	sys.place(sys.th(0), c, TH_ST_RUNNING);
	sys.place(sys.th(1), c, TH_ST_COOLING);
	ASSERT_EQ(cpu_add_thread(c, sys.th(0)), 0);
	sys.propagate();
	ASSERT_EQ(cpu_add_thread(c, sys.th(1)), 0);
	sys.propagate();
	EXPECT_EQ(c->thRunning, sys.th(0));
	EXPECT_EQ(c->thActive, nullptr);
	EXPECT_EQ(c->nactive, 2u);
	EXPECT_TRUE(value_is_equal(chanValue(c, CPU_CHAN_TID), value_int64(1)));
	EXPECT_TRUE(value_is_equal(chanValue(c, CPU_CHAN_PID), value_int64(1)));
	EXPECT_TRUE(value_is_equal(chanValue(c, CPU_CHAN_THRUN), value_int64(sys.th(0)->gindex)));
	EXPECT_TRUE(value_is_null(chanValue(c, CPU_CHAN_THACT)));

	// Removing the running one leaves the cooling thread the only active.
	ASSERT_EQ(cpu_remove_thread(c, sys.th(0)), 0);
	EXPECT_EQ(c->thRunning, nullptr);
	EXPECT_EQ(c->thActive, sys.th(1));
	EXPECT_EQ(cpu_remove_thread(c, sys.th(0)), -1);
	EXPECT_EQ(sys.messages->lines("ERROR").at(0),
		"lumoemu: ERROR: cpu_remove_thread: cannot remove missing thread 1 from cpu vCPU 0.*");
}

TEST(CpuThread, StateTwiceFailsButTheSameTidIsAccepted)
{
	Loaded sys({withCpus(1)});
	thread *t = sys.th(0);
	EXPECT_EQ(thread_set_state(t, TH_ST_RUNNING), -1);
	EXPECT_EQ(sys.messages->lines("ERROR").at(0), "lumoemu: ERROR: thread_set_state: thread 1 doesn't have a CPU");
	sys.messages->clear();

	sys.place(t, sys.physical(0), TH_ST_RUNNING);
	sys.propagate();
	// Cooling keeps the thread active: "tid_active" gets the same tid again.
	ASSERT_EQ(thread_set_state(t, TH_ST_COOLING), 0) << sys.messages->text();
	sys.propagate();
	EXPECT_EQ(thread_set_state(t, TH_ST_COOLING), -1);
	std::vector<std::string> errors = sys.messages->lines("ERROR");
	ASSERT_FALSE(errors.empty());
	EXPECT_EQ(errors.back(), "lumoemu: ERROR: thread_set_state: chan_set() failed");
}

TEST(CpuThread, MigrationMovesTheThreadBetweenLists)
{
	Loaded sys({withCpus(1)});
	thread *t = sys.th(0);
	cpu *a = sys.physical(0);
	cpu *b = sys.physical(1);
	EXPECT_EQ(thread_migrate_cpu(t, b), -1);
	sys.place(t, a, TH_ST_RUNNING);
	ASSERT_EQ(cpu_add_thread(a, t), 0);
	sys.propagate();
	EXPECT_EQ(cpu_add_thread(a, t), -1);
	EXPECT_EQ(sys.messages->lines("ERROR").back(), "lumoemu: ERROR: cpu_add_thread: thread 1 already assigned to  CPU 0.0");
	ASSERT_EQ(cpu_migrate_thread(a, t, b), 0);
	ASSERT_EQ(thread_migrate_cpu(t, b), 0);
	sys.propagate();
	EXPECT_EQ(a->nthreads, 0u);
	EXPECT_EQ(b->thRunning, t);
	EXPECT_TRUE(value_is_equal(chan_read(&t->chans[TH_CHAN_CPU]), value_int64(b->gindex)));
	EXPECT_TRUE(value_is_equal(chanValue(a, CPU_CHAN_NRUN), value_int64(0)));
	sys.messages->clear();
	EXPECT_EQ(cpu_migrate_thread(a, t, b), -1);
	EXPECT_EQ(sys.messages->lines("ERROR").back(), "lumoemu: ERROR: cpu_migrate_thread: cannot remove thread 1 from  CPU 0.0");
}

TEST(CpuThread, ThreadTraceDeclaresTheCpusAndStates)
{
	Loaded sys({withCpus(1)});
	vsq *q = recorder_find_vsq(&sys.e->rec, "thread");
	ASSERT_NE(q, nullptr);
	vsc_type *affinity = vsc_find_type(&q->conf, 6);
	ASSERT_NE(affinity, nullptr);
	EXPECT_EQ(affinity->label, "Thread: CPU affinity");
	ASSERT_NE(vsc_find_value(affinity, 1), nullptr);
	EXPECT_EQ(vsc_find_value(affinity, 1)->label, " CPU 0.0");
	EXPECT_EQ(vsc_find_value(affinity, 3)->label, "vCPU 0.*");
	EXPECT_EQ(vsc_find_value(affinity, 0), nullptr);
	vsc_type *states = vsc_find_type(&q->conf, 4);
	ASSERT_NE(states, nullptr);
	ASSERT_EQ(states->values.size(), 6u);
	EXPECT_EQ(states->values[5]->label, "Warming");
	EXPECT_EQ(vsc_find_type(&q->conf, 2)->label, "Thread: TID of the ACTIVE thread");
	vsq *cq = recorder_find_vsq(&sys.e->rec, "cpu");
	EXPECT_EQ(cq->rows.rows[0].label, " CPU 0.0");
	EXPECT_EQ(cq->rows.rows[2].label, "vCPU 0.*");
	EXPECT_EQ(q->rows.rows[0].label, "TH 1.1");
}

// Without -x a row is "TH <appid>.<tid>"; with -x the first thread keeps
// that form (numbered by position), the next ones take the table's entries,
// and the rest continue numbering past the entries used.
TEST(CpuThread, MirtuTableLabelsThreadRows)
{
	TempDir table;
	writeFile(table / "mirtu.txt", "header\nacc 2 matmul 0\n");
	std::vector<Thread> threads;
	for (int tid = 10; tid < 15; tid++)
		threads.push_back(withCpus(tid));
	{
		Loaded sys(threads, {"-x", table / "mirtu.txt"});
		vsq *q = recorder_find_vsq(&sys.e->rec, "thread");
		std::vector<std::string> labels;
		for (int64_t i = 0; i < q->rows.nrows; i++)
			labels.push_back(q->rows.rows[i].label);
		EXPECT_EQ(labels, (std::vector<std::string>{"TH 1.1", "matmul 1.1", "matmul 1.2", "TH 1.2", "TH 1.3"}));
	}
	Loaded plain(threads);
	vsq *p = recorder_find_vsq(&plain.e->rec, "thread");
	EXPECT_EQ(p->rows.rows[4].label, "TH 1.14");
}

// A model's generic records: channel and track names, the declared types
// and their titles, which end in a blank for TRACK_TH_ANY.
TEST(CpuThread, ModelRecordsFromTheChannelSpecification)
{
	Loaded sys({withCpus(1), withCpus(2)});
	thread *t = sys.th(1);
	model_thread *rec = thread_model<model_thread>(t, 'O');
	ASSERT_NE(rec, nullptr);
	EXPECT_STREQ(rec->ch[0].name, "lumo.thread1.flush");
	EXPECT_STREQ(rec->tracks[0].name, "lumo.thread1.flush");
	model_cpu *crec = cpu_model<model_cpu>(sys.physical(1), 'O');
	ASSERT_NE(crec, nullptr);
	EXPECT_STREQ(crec->tracks[0].name, "lumo.cpu1.flush");

	ASSERT_EQ(emu_connect(sys.e.get()), 0) << sys.messages->text();
	vsq *q = recorder_find_vsq(&sys.e->rec, "thread");
	vsc_type *flush = vsc_find_type(&q->conf, 7);
	ASSERT_NE(flush, nullptr);
	EXPECT_EQ(flush->label, "Flushing lumo buffer ");
	EXPECT_EQ(vsc_find_value(flush, 1)->label, "Flushing");
	vsq *cq = recorder_find_vsq(&sys.e->rec, "cpu");
	EXPECT_EQ(vsc_find_type(&cq->conf, 7)->label, "Flushing lumo buffer of the RUNNING thread");

	// create_type: a skipped type, and a title that does not fit.
	std::string longPrefix(520, 'x');
	const char *prefixes[] = {"unused", longPrefix.c_str()};
	const int types[] = {-1, 50};
	vsq_spec spec = {types, prefixes, nullptr, nullptr};
	EXPECT_EQ(create_type(&spec, &q->conf, 0, TRACK_TH_ANY), 0);
	EXPECT_EQ(create_type(&spec, &q->conf, 1, TRACK_TH_ANY), -1);
	EXPECT_EQ(sys.messages->lines("ERROR").back(), "lumoemu: ERROR: create_type: computed type label too long");
}

} // namespace
