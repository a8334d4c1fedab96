// Helper program of the trace tests: a program run on the runtime over the
// trace back-end, one scenario per process (the level is read once per
// process, and a process traces once).  It writes its trace below
// LUMO_TRACEDIR and prints, after shutdown, the lines the tests check.
//
//   trace-probe program [tasks]
//       the sample of a real program: "main" spawned as the first task
//       creates a chain of tasks over one datum and as many independent
//       ones, waits for them, times a short wait, blocks a task that a
//       thread of its own unblocks, holds a task open on an event that
//       thread fulfils, and that thread spawns a function too
//
// Prints "cpus=<system ids of the process's CPUs, ascending>" and
// "done ran=<task bodies run>".

#include <sched.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "kordo.h"
#include "version/APICheck.hpp"

// The loader's flag, which the runtime finds by name.
extern "C" {
	__attribute__((visibility("default"))) int _kordo_exit_with_error = 0;
}

namespace {
	std::atomic<long> ran(0);
	std::atomic<long> disposed(0);

	kordo_task_invocation_info_t invocation = {"trace probe"};

	//! A task type as the compiler would emit it, registered on request.
	struct TaskType {
		kordo_task_implementation_info_t implementation;
		kordo_task_info_t info;

		TaskType(char const *label, void (*run)(void *, void *, kordo_address_translation_entry_t *),
			void (*registerDepinfo)(void *, void *, void *) = nullptr)
		{
			implementation = kordo_task_implementation_info_t();
			implementation.device_type_id = kordo_host_device;
			implementation.run = run;
			implementation.task_type_label = label;
			implementation.declaration_source = "TraceProbe.cpp";
			info = kordo_task_info_t();
			info.implementation_count = 1;
			info.implementations = &implementation;
			info.register_depinfo = registerDepinfo;
			// The chain's datum is symbol 0.
			info.num_symbols = 1;
			info.destroy_args_block = [](void *) { disposed.fetch_add(1, std::memory_order_seq_cst); };
		}

		void registerType()
		{
			kordo_register_task_info(&info);
		}
	};

	//! Creates and submits a child of the running task.
	void createChild(TaskType &type)
	{
		void *args = nullptr;
		void *task = nullptr;
		kordo_create_task(&type.info, &invocation, nullptr, 8, &args, &task, 0, 0);
		kordo_submit_task(task);
	}

	long chainValue = 0;
	std::atomic<void *> blockingContext(nullptr);
	std::atomic<void *> eventCounter(nullptr);
	std::atomic<bool> spawnedFromThread(false);
	std::atomic<bool> mainDone(false);

	void chainBody(void *, void *, kordo_address_translation_entry_t *)
	{
		chainValue++;
		ran.fetch_add(1, std::memory_order_relaxed);
	}

	void chainAccesses(void *, void *, void *handler)
	{
		kordo_register_readwrite_depinfo(handler, &chainValue, sizeof(chainValue), 0);
	}

	void plainBody(void *, void *, kordo_address_translation_entry_t *)
	{
		ran.fetch_add(1, std::memory_order_relaxed);
	}

	void blockedBody(void *, void *, kordo_address_translation_entry_t *)
	{
		void *context = kordo_get_current_blocking_context();
		blockingContext.store(context, std::memory_order_seq_cst);
		kordo_block_current_task(context);
		ran.fetch_add(1, std::memory_order_relaxed);
	}

	void eventBody(void *, void *, kordo_address_translation_entry_t *)
	{
		void *counter = kordo_get_current_event_counter();
		kordo_increase_current_task_event_counter(counter, 1);
		eventCounter.store(counter, std::memory_order_seq_cst);
		ran.fetch_add(1, std::memory_order_relaxed);
	}

	TaskType chainType("probe-chain", chainBody, chainAccesses);
	TaskType plainType("probe-plain", plainBody);
	TaskType blockedType("probe-blocked", blockedBody);
	TaskType eventType("probe-event", eventBody);

	long programTasks = 100;

	//! The program's own thread: unblocks the blocked task, fulfils the
	//! event and spawns a function, none of which needs a task.
	void programThread()
	{
		void *context;
		while ((context = blockingContext.load(std::memory_order_seq_cst)) == nullptr)
			std::this_thread::yield();
		kordo_unblock_task(context);
		void *counter;
		while ((counter = eventCounter.load(std::memory_order_seq_cst)) == nullptr)
			std::this_thread::yield();
		kordo_decrease_task_event_counter(counter, 1);
		kordo_spawn_function(
			[](void *) { ran.fetch_add(1, std::memory_order_relaxed); }, nullptr,
			[](void *) { spawnedFromThread.store(true, std::memory_order_seq_cst); }, nullptr,
			"probe-from-thread");
	}

	void mainFunction(void *)
	{
		for (long i = 0; i < programTasks; i++) {
			createChild(chainType);
			createChild(plainType);
		}
		kordo_taskwait("probe: chain");
		if (chainValue != programTasks) {
			fprintf(stderr, "chain ran %ld times, not %ld\n", chainValue, programTasks);
			abort();
		}
		kordo_wait_for(1);

		std::thread thread(programThread);
		createChild(blockedType);
		createChild(eventType);
		kordo_taskwait("probe: blocked and event");
		thread.join();
	}

	void printCpus()
	{
		cpu_set_t set;
		sched_getaffinity(0, sizeof(set), &set);
		std::string text;
		for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
			if (CPU_ISSET(cpu, &set))
				text += (text.empty() ? "" : ",") + std::to_string(cpu);
		}
		printf("cpus=%s\n", text.c_str());
	}

	void waitUntil(std::atomic<bool> &flag)
	{
		while (!flag.load(std::memory_order_seq_cst))
			std::this_thread::yield();
	}

	int program(long tasks)
	{
		programTasks = tasks;
		kordo_preinit();
		// Registered after pre-initialisation, as a library opened later
		// would: their first tasks declare them.
		chainType.registerType();
		plainType.registerType();
		blockedType.registerType();
		eventType.registerType();
		kordo_spawn_function(mainFunction, nullptr,
			[](void *) { mainDone.store(true, std::memory_order_seq_cst); }, nullptr, "main");
		kordo_init();
		waitUntil(mainDone);
		waitUntil(spawnedFromThread);
		kordo_shutdown();
		return 0;
	}
}

int main(int argc, char **argv)
{
	if (kordo_check_api_versions(&APICheck::_runtimeAPIVersions) != 1)
		return 2;
	const std::string scenario = (argc > 1) ? argv[1] : "";
	int status = 64;
	if (scenario == "program")
		status = program((argc > 2) ? atol(argv[2]) : 100);
	if (status == 0) {
		printCpus();
		printf("done ran=%ld\n", ran.load());
	}
	return status;
}
