// Helper program of the monitoring facade's tests: one process per case,
// since the configuration is read once per process.  It drives the facade
// as the runtime will, with small tasks of its own and a clock that moves
// only when told, so that the report and the wisdom file come out the same
// on every machine.  What it observed goes to standard output.
//
//   monitoring-probe run DIR [gone]   a whole run in folder DIR (gone: a
//                                     folder removed after entering it, so
//                                     that nothing can be written there)
//   monitoring-probe seeded DIR       a second run in DIR: the seeds each
//                                     type got, the first tasks'
//                                     predictions
//   monitoring-probe size N           the statistics area with N counters
//   monitoring-probe preinit          pre-initialisation alone
//   monitoring-probe runtime DIR      the runtime's own start and end in
//                                     DIR, with a task run on a worker

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "MonitoringTestSupport.hpp"
#include "kordo/monitoring.h"
#include "monitoring/Monitoring.hpp"
#include "monitoring/MonitoringNotifications.hpp"
#include "kordo.h"
#include "tasks/AddTask.hpp"
#include "tasks/Task.hpp"
#include "version/APICheck.hpp"

// The loader's flag, which the runtime finds by name.
extern "C" {
	__attribute__((visibility("default"))) int _kordo_exit_with_error = 0;
}

namespace {
	void say(const std::string &line)
	{
		printf("%s\n", line.c_str());
		fflush(stdout);
	}

	std::string number(double value)
	{
		char text[64];
		snprintf(text, sizeof(text), "%.17g", value);
		return text;
	}

	//! The counters of the whole run: three that the report shows in
	//! kilobytes, and one it does not.
	const std::vector<HWCounters::counters_t> runCounters = {
		HWCounters::HWC_PQOS_MON_EVENT_L3_OCCUP, HWCounters::HWC_PQOS_MON_EVENT_LMEM_BW,
		HWCounters::HWC_PQOS_MON_EVENT_RMEM_BW, HWCounters::HWC_PAPI_TOT_CYC
	};

	//! A task's whole life through the facade: created and ready at the
	//! clock's time, executing from start for executing microseconds, done.
	void live(FakeTask &task, uint64_t start, uint64_t executing)
	{
		Monitoring::taskCreated(&task);
		Monitoring::taskChangedStatus(&task, ready_status);
		FakeClock::set(start);
		Monitoring::taskChangedStatus(&task, executing_status);
		FakeClock::advance(executing);
		Monitoring::taskChangedStatus(&task, paused_status);
		Monitoring::taskCompletedUserCode(&task);
		Monitoring::taskFinished(&task);
	}

	std::string prediction(FakeTask &task)
	{
		return Monitoring::isEnabled() ? number(task.getTaskStatistics()->getTimePrediction()) : "off";
	}

	int run(const std::string &folder, bool gone)
	{
		if (chdir(folder.c_str()) != 0)
			return 66;
		if (gone && rmdir(folder.c_str()) != 0)
			return 67;

		FakeClock clock(0);
		MonitoredCountersScope counters(runCounters);
		FakeType &dotted = FakeType::make("a.b", "probe.c:1");
		FakeType &plain = FakeType::make("plain", "probe.c:2");

		Monitoring::preinitialize();
		const size_t size = Monitoring::getAllocationSize();
		say("size=" + std::to_string(size));
		Monitoring::initialize(3);

		// CPU 0 is active throughout, CPU 1 for the first 5000 us, CPU 2
		// never.
		Monitoring::cpuBecomesActive(0);
		Monitoring::cpuBecomesActive(1);

		FakeTask plain1(plain, nullptr, 1, false);
		Monitoring::taskCreated(&plain1);
		Monitoring::taskChangedStatus(&plain1, ready_status);
		FakeClock::set(100);
		Monitoring::taskChangedStatus(&plain1, executing_status);
		FakeClock::set(5000);
		Monitoring::cpuBecomesIdle(1);
		FakeClock::set(10100);
		Monitoring::taskChangedStatus(&plain1, paused_status);
		Monitoring::taskCompletedUserCode(&plain1);
		Monitoring::taskFinished(&plain1);

		// Counter values through the seam, for the type with the dot.
		FakeTask dotted1(dotted, nullptr, 2, false);
		dotted1.setCounter(HWCounters::HWC_PQOS_MON_EVENT_L3_OCCUP, 2048);
		dotted1.setCounter(HWCounters::HWC_PQOS_MON_EVENT_LMEM_BW, 4096);
		dotted1.setCounter(HWCounters::HWC_PQOS_MON_EVENT_RMEM_BW, 1024);
		dotted1.setCounter(HWCounters::HWC_PAPI_TOT_CYC, 1000);
		live(dotted1, 10100, 1000);

		FakeTask dotted2(dotted, nullptr, 1, false);
		dotted2.setCounter(HWCounters::HWC_PQOS_MON_EVENT_L3_OCCUP, 1024);
		dotted2.setCounter(HWCounters::HWC_PQOS_MON_EVENT_RMEM_BW, 3072);
		dotted2.setCounter(HWCounters::HWC_PAPI_TOT_CYC, 500);
		live(dotted2, 11100, 500);

		// Pending while the clock reaches 20000: 10000 us predicted over an
		// activeness of 1.25.
		FakeClock::set(11600);
		FakeTask plain2(plain, nullptr, 1, false);
		Monitoring::taskCreated(&plain2);
		Monitoring::taskChangedStatus(&plain2, ready_status);
		say("prediction=" + prediction(plain2));
		FakeClock::set(20000);
		say("elapsed=" + number(kordo_get_predicted_elapsed_time()));
		Monitoring::taskChangedStatus(&plain2, executing_status);
		FakeClock::advance(9753);
		Monitoring::taskChangedStatus(&plain2, paused_status);
		Monitoring::taskCompletedUserCode(&plain2);
		Monitoring::taskFinished(&plain2);

		FakeClock::set(50000);
		Monitoring::shutdown();

		// Nothing reaches monitoring any more.
		FakeTask late(plain, nullptr, 1, false);
		memset(late.area(), 0xab, late.areaSize());
		Monitoring::taskCreated(&late);
		Monitoring::taskChangedStatus(&late, ready_status);
		Monitoring::taskCompletedUserCode(&late);
		Monitoring::taskFinished(&late);
		Monitoring::cpuBecomesActive(0);
		Monitoring::cpuBecomesIdle(0);
		bool untouched = true;
		for (size_t i = 0; i < late.areaSize(); i++)
			untouched = untouched && late.area()[i] == 0xab;
		say("stopped enabled=" + std::to_string(Monitoring::isEnabled()) + " elapsed="
			+ number(kordo_get_predicted_elapsed_time()) + " same-size=" + std::to_string(Monitoring::getAllocationSize() == size)
			+ " untouched=" + std::to_string(untouched));
		return 0;
	}

	void saySeeds(const FakeType &type)
	{
		TasktypeStatistics &statistics = type.statistics();
		std::string line = "seeds " + type.label + " " + type.source + ": samples=" + std::to_string(statistics.getTimingNumSamples())
			+ " cost=" + number(statistics.getTimingRollingAverage());
		for (size_t i = 0; i < MonitoredCounters::count(); i++) {
			line += " " + MonitoredCounters::name(i) + "=" + std::to_string(statistics.getCounterNumSamples(i)) + "/"
				+ number(statistics.getCounterRollingAverage(i));
		}
		say(line);
	}

	int seeded(const std::string &folder)
	{
		if (chdir(folder.c_str()) != 0)
			return 66;

		FakeClock clock(0);
		MonitoredCountersScope counters({HWCounters::HWC_PAPI_TOT_CYC});
		FakeType &dotted = FakeType::make("a.b", "probe.c:1");
		FakeType &plain = FakeType::make("plain", "probe.c:2");
		// Another type of the same label: one member serves both.
		FakeType &plainToo = FakeType::make("plain", "probe.c:3");
		// A type that never runs.
		FakeType &idle = FakeType::make("idle", "probe.c:5");
		// What the task-type registry holds before start-up gets the seeds;
		// a type registered later starts without.
		Monitoring::preinitialize();
		FakeType &late = FakeType::make("plain", "probe.c:4");
		Monitoring::initialize(1);
		for (const FakeType *type : {&dotted, &plain, &plainToo, &late, &idle})
			saySeeds(*type);

		FakeTask first(plain, nullptr, 1, false);
		Monitoring::taskCreated(&first);
		say("first plain prediction=" + prediction(first));
		Monitoring::taskChangedStatus(&first, executing_status);
		// No CPU has been active: the pending work as if on one CPU.
		say("elapsed with every CPU idle=" + number(kordo_get_predicted_elapsed_time()));
		FakeClock::advance(10000);
		Monitoring::taskChangedStatus(&first, paused_status);
		Monitoring::taskCompletedUserCode(&first);
		Monitoring::taskFinished(&first);

		FakeTask firstDotted(dotted, nullptr, 2, false);
		Monitoring::taskCreated(&firstDotted);
		say("first a.b prediction=" + prediction(firstDotted));
		Monitoring::taskChangedStatus(&firstDotted, executing_status);
		FakeClock::advance(800);
		Monitoring::taskChangedStatus(&firstDotted, paused_status);
		Monitoring::taskCompletedUserCode(&firstDotted);
		Monitoring::taskFinished(&firstDotted);

		Monitoring::shutdown();
		say("stopped");
		return 0;
	}

	int size(int counters)
	{
		std::vector<HWCounters::counters_t> list;
		for (int i = 0; i < counters; i++)
			list.push_back((HWCounters::counters_t) (HWCounters::HWC_PAPI_MIN_EVENT + i));
		MonitoredCountersScope scope(list);
		Monitoring::preinitialize();
		say("size=" + std::to_string(Monitoring::getAllocationSize()));
		Monitoring::initialize(1);
		Monitoring::shutdown();
		say("after=" + std::to_string(Monitoring::getAllocationSize()));
		return 0;
	}
}

namespace {
	std::atomic<long> disposed(0);
	std::atomic<bool> bodyRan(false);

	void body(void *, void *, kordo_address_translation_entry_t *)
	{
		// The only task of its type, with no prediction: no predicted work
		// is pending.
		say("elapsed in a task=" + number(kordo_get_predicted_elapsed_time()));
		bodyRan.store(true, std::memory_order_seq_cst);
	}

	void destroy(void *)
	{
		disposed.fetch_add(1, std::memory_order_seq_cst);
	}

	int runtime(const std::string &folder)
	{
		if (chdir(folder.c_str()) != 0)
			return 66;
		static kordo_task_implementation_info_t implementation;
		static kordo_task_info_t info;
		static kordo_task_invocation_info_t invocation;
		implementation.device_type_id = kordo_host_device;
		implementation.run = body;
		implementation.task_type_label = "runtime-probe";
		implementation.declaration_source = "MonitoringProbe.cpp";
		info.implementation_count = 1;
		info.implementations = &implementation;
		info.destroy_args_block = destroy;
		invocation.invocation_source = "monitoring probe";
		// Before the start, as a program's constructors register.
		kordo_register_task_info(&info);

		if (kordo_check_api_versions(&APICheck::_runtimeAPIVersions) != 1)
			return 2;
		kordo_preinit();
		const size_t size = Monitoring::getAllocationSize();
		say("started size=" + std::string(size > 0 ? "some" : "0"));

		// Created with the statistics area and freed with the same size.
		Task *task = AddTask::createTask(&info, &invocation, nullptr, 8, 0, 0, false);
		AddTask::submitTask(task, nullptr, false);
		kordo_init();
		while (disposed.load(std::memory_order_seq_cst) < 1)
			std::this_thread::yield();
		kordo_shutdown();
		say("stopped size=" + std::string(Monitoring::getAllocationSize() == size ? "same" : "changed") + " elapsed="
			+ number(kordo_get_predicted_elapsed_time()));
		return 0;
	}
}

int main(int argc, char **argv)
{
	const std::string mode = (argc > 1) ? argv[1] : "";
	if (mode == "run" && (argc == 3 || (argc == 4 && std::string(argv[3]) == "gone")))
		return run(argv[2], argc == 4);
	if (mode == "seeded" && argc == 3)
		return seeded(argv[2]);
	if (mode == "size" && argc == 3)
		return size(std::stoi(argv[2]));
	if (mode == "runtime" && argc == 3)
		return runtime(argv[2]);
	if (mode == "preinit") {
		Monitoring::preinitialize();
		say("preinitialized");
		return 0;
	}
	return 64;
}
