// Helper program of the hardware-counter tests: one process per case, since
// the configuration is read once per process.  What it observed goes to
// standard output, flushed at once, so that a fatal error does not lose it.
//
//   hardware-counters-probe load       loadConfiguration alone: the list
//   hardware-counters-probe preinit    preinitialize: flags, list, area
//   hardware-counters-probe run ROOT DIR
//                                      the runtime's whole life in folder
//                                      DIR over the kernel files below ROOT
//                                      ("-": the real ones), with counter
//                                      updates off and on a worker; with a
//                                      root, package 0's counter grows by
//                                      3 J before shutdown

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "executors/threads/WorkerThread.hpp"
#include "hardware-counters/HardwareCounters.hpp"
#include "hardware-counters/TaskHardwareCounters.hpp"
#include "kordo.h"
#include "support/SystemRoot.hpp"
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

	std::string counterList()
	{
		std::string list;
		for (HWCounters::counters_t counter : HardwareCounters::getEnabledCounters())
			list += (list.empty() ? "" : ",") + std::to_string((int) counter);
		return list;
	}

	std::string state()
	{
		return "papi=" + std::to_string(HardwareCounters::isBackendEnabled(HWCounters::PAPI_BACKEND))
			+ " pqos=" + std::to_string(HardwareCounters::isBackendEnabled(HWCounters::PQOS_BACKEND))
			+ " rapl=" + std::to_string(HardwareCounters::isBackendEnabled(HWCounters::RAPL_BACKEND))
			+ " counters=" + counterList()
			+ " count=" + std::to_string(HardwareCounters::getNumEnabledCounters())
			+ " area=" + std::to_string(TaskHardwareCounters::getAllocationSize());
	}

	std::atomic<bool> workerDone(false);
	std::atomic<long> disposed(0);

	// A task leaving its code and the runtime returning to it, as the
	// tracking points will report them.
	void body(void *, void *, kordo_address_translation_entry_t *)
	{
		Task *task = WorkerThread::getCurrentTask();
		HardwareCounters::updateTaskCounters(task);
		HardwareCounters::updateRuntimeCounters();
		workerDone.store(true, std::memory_order_seq_cst);
	}

	void destroy(void *)
	{
		disposed.fetch_add(1, std::memory_order_seq_cst);
	}

	int run(const std::string &root, const std::string &folder)
	{
		if (chdir(folder.c_str()) != 0)
			return 66;
		if (root != "-")
			SystemRoot::set(root);
		if (kordo_check_api_versions(&APICheck::_runtimeAPIVersions) != 1)
			return 2;
		kordo_preinit();
		say("started " + state());

		static kordo_task_implementation_info_t implementation;
		static kordo_task_info_t info;
		static kordo_task_invocation_info_t invocation;
		implementation.device_type_id = kordo_host_device;
		implementation.run = body;
		implementation.task_type_label = "hardware-counters-probe";
		implementation.declaration_source = "HardwareCountersProbe.cpp";
		info.implementation_count = 1;
		info.implementations = &implementation;
		info.destroy_args_block = destroy;
		invocation.invocation_source = "hardware counters probe";
		kordo_register_task_info(&info);

		// The main thread is no worker: its updates find no counters.
		Task *task = AddTask::createTask(&info, &invocation, nullptr, 8, 0, 0, false);
		HardwareCounters::taskCreated(task, true);
		HardwareCounters::updateTaskCounters(task);
		HardwareCounters::updateRuntimeCounters();
		say("main-thread updates done, task counts=" + std::to_string(task->getHardwareCounters().isEnabled()));

		AddTask::submitTask(task, nullptr, false);
		kordo_init();
		while (disposed.load(std::memory_order_seq_cst) < 1)
			std::this_thread::yield();
		say(std::string("worker updates done=") + (workerDone.load() ? "1" : "0"));

		if (root != "-")
			std::ofstream(root + "/sys/class/powercap/intel-rapl/intel-rapl:0/energy_uj") << "3000000\n";
		kordo_shutdown();
		say("stopped " + state());
		return 0;
	}
}

int main(int argc, char **argv)
{
	const std::string mode = (argc > 1) ? argv[1] : "";
	if (mode == "load") {
		HardwareCounters::loadConfiguration();
		say("loaded=" + counterList());
		return 0;
	}
	if (mode == "preinit") {
		HardwareCounters::preinitialize();
		say(state());
		return 0;
	}
	if (mode == "run" && argc == 4)
		return run(argv[2], argv[3]);
	return 64;
}
