// Helper program of the start-up tests: drives the runtime as a program's
// entry code does and prints what the main thread's hooks recorded.
//
//   startup-probe run [tasks]   check, preinit, spawn, init, wait, shutdown
//   startup-probe nested [tasks] [one-cpu]
//                               the same, with one parent task creating them
//                               (on the first CPU of the process only)
//   startup-probe mismatch      preinit after a failed API-version check
//   startup-probe unchecked     preinit with no API-version check at all

#include <sched.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <unistd.h>

#include <InstrumentRecording.hpp>

#include "executors/threads/WorkerThread.hpp"
#include "kordo.h"
#include "tasks/AddTask.hpp"
#include "tasks/Task.hpp"
#include "version/APICheck.hpp"

// The loader's flag, which the runtime finds by name.
extern "C" {
	__attribute__((visibility("default"))) int _kordo_exit_with_error = 0;
}

namespace {
	std::atomic<long> ran(0);
	std::atomic<long> disposed(0);

	void body(void *, void *, kordo_address_translation_entry_t *)
	{
		ran.fetch_add(1, std::memory_order_relaxed);
	}

	void destroy(void *)
	{
		disposed.fetch_add(1, std::memory_order_seq_cst);
	}

	kordo_task_implementation_info_t implementation;
	kordo_task_info_t info;
	kordo_task_implementation_info_t parentImplementation;
	kordo_task_info_t parentInfo;
	kordo_task_invocation_info_t invocation;
	long nestedTasks = 0;

	void createTasks(long tasks)
	{
		for (long i = 0; i < tasks; i++) {
			Task *task = AddTask::createTask(&info, &invocation, nullptr, 8, 0, 0, false);
			AddTask::submitTask(task, nullptr, false);
		}
	}

	// A creator inside a task goes through the throttle on every creation.
	void parentBody(void *, void *, kordo_address_translation_entry_t *)
	{
		createTasks(nestedTasks);
	}

	void registerType(kordo_task_implementation_info_t &impl, kordo_task_info_t &type,
		void (*run)(void *, void *, kordo_address_translation_entry_t *), const char *label)
	{
		impl.device_type_id = kordo_host_device;
		impl.run = run;
		impl.task_type_label = label;
		impl.declaration_source = "StartupProbe.cpp";
		type.implementation_count = 1;
		type.implementations = &impl;
		type.destroy_args_block = destroy;
		kordo_register_task_info(&type);
	}

	void registerTypes()
	{
		invocation.invocation_source = "startup probe";
		registerType(implementation, info, body, "startup-probe");
		registerType(parentImplementation, parentInfo, parentBody, "startup-probe-parent");
	}

	void printEvents()
	{
		for (const Instrument::Recording::Event &event : Instrument::Recording::events())
			printf("%s\n", event.name.c_str());
	}

	// The fatal-error path aborts: report the flag on the way out.
	void onAbort(int)
	{
		char line[64];
		int length = snprintf(line, sizeof(line), "exit-with-error=%d\n", _kordo_exit_with_error);
		if (write(1, line, (size_t) length) < 0) {
		}
		_exit(3);
	}

	int run(long tasks, bool nested)
	{
		if (kordo_check_api_versions(&APICheck::_runtimeAPIVersions) != 1)
			return 2;
		kordo_preinit();
		registerTypes();
		long expected = tasks;
		if (nested) {
			nestedTasks = tasks;
			expected = tasks + 1;
			Task *parent = AddTask::createTask(&parentInfo, &invocation, nullptr, 8, 0, 0, false);
			AddTask::submitTask(parent, nullptr, false);
		} else {
			createTasks(tasks);
		}
		kordo_init();
		while (disposed.load(std::memory_order_seq_cst) < expected)
			std::this_thread::yield();
		kordo_shutdown();
		printEvents();
		printf("ran=%ld disposed=%ld\n", ran.load(), disposed.load());
		return 0;
	}
}

int main(int argc, char **argv)
{
	signal(SIGABRT, onAbort);
	const std::string scenario = (argc > 1) ? argv[1] : "";
	if (argc > 3 && std::string(argv[3]) == "one-cpu") {
		cpu_set_t set;
		sched_getaffinity(0, sizeof(set), &set);
		for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
			if (CPU_ISSET(cpu, &set)) {
				CPU_ZERO(&set);
				CPU_SET(cpu, &set);
				break;
			}
		}
		if (sched_setaffinity(0, sizeof(set), &set) != 0)
			return 65;
	}
	if (scenario == "run" || scenario == "nested")
		return run((argc > 2) ? atol(argv[2]) : 1000, scenario == "nested");
	if (scenario == "mismatch" || scenario == "unchecked") {
		if (scenario == "mismatch") {
			kordo_api_versions_t record = APICheck::_runtimeAPIVersions;
			record.taskwait_api_version = (kordo_taskwait_api_t) 4;
			if (kordo_check_api_versions(&record) != 0)
				return 2;
		}
		kordo_preinit();
		return 0;
	}
	return 64;
}
