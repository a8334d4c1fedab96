// Helper program of the monitored-run test: the runtime started and ended
// in this process, as a program's entry object does, with a workload that
// reaches every tracking point a program's tasks can: nested tasks,
// taskwaits, if(0) children run inline and waited for, tasks without code,
// a user mutex, timed waits, blocking and unblocking.  Two rounds of the
// same types, so that the second round's tasks have predictions.  After
// the shutdown it prints what monitoring's per-type figures came back to.
//
//   monitored-run-probe DIR [early-unblock]
//                              runs in folder DIR (early-unblock: the
//                              waker unblocks the sleeper before it blocks)

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <unistd.h>

#include "kordo.h"
#include "monitoring/Monitoring.hpp"
#include "monitoring/Tasktype.hpp"
#include "monitoring/TasktypeStatistics.hpp"
#include "support/Chrono.hpp"
#include "tasks/AddTask.hpp"
#include "tasks/Task.hpp"
#include "version/APICheck.hpp"

// The loader's flag, which the runtime finds by name.
extern "C" {
	__attribute__((visibility("default"))) int _kordo_exit_with_error = 0;
}

namespace {
	struct Args {
		int round;
	};

	struct Type {
		kordo_task_implementation_info_t implementation;
		kordo_task_info_t info;
		kordo_task_invocation_info_t invocation;

		void define(const char *label, void (*run)(void *, void *, kordo_address_translation_entry_t *),
			void (*depinfo)(void *, void *, void *) = nullptr)
		{
			implementation = kordo_task_implementation_info_t();
			implementation.device_type_id = kordo_host_device;
			implementation.run = run;
			implementation.task_type_label = label;
			implementation.declaration_source = "MonitoredRunProbe.cpp";
			info = kordo_task_info_t();
			info.implementation_count = 1;
			info.implementations = &implementation;
			info.register_depinfo = depinfo;
			info.num_symbols = (depinfo != nullptr) ? 1 : 0;
			invocation.invocation_source = label;
			kordo_register_task_info(&info);
		}
	};

	Type rootType, outerType, leafType, emptyType, writerType, dependentType, sleeperType, wakerType;

	void *mutexHandle = nullptr;
	long sharedCounter = 0;
	long dependencyTarget = 0;
	std::atomic<void *> sleeperContext(nullptr);
	std::atomic<bool> rootDone(false);
	std::atomic<bool> positiveElapsedSeen(false);
	bool earlyUnblock = false;

	void spin(int microseconds)
	{
		const uint64_t start = Chrono::now<uint64_t, std::chrono::microseconds>();
		while (Chrono::now<uint64_t, std::chrono::microseconds>() - start < (uint64_t) microseconds) {
		}
	}

	void spawn(Type &type, int round, size_t flags = 0, size_t dependencies = 0)
	{
		void *argsBlock = nullptr;
		void *task = nullptr;
		kordo_create_task(&type.info, &type.invocation, nullptr, sizeof(Args), &argsBlock, &task, flags, dependencies);
		((Args *) argsBlock)->round = round;
		kordo_submit_task(task);
	}

	void leaf(void *argsBlock, void *, kordo_address_translation_entry_t *)
	{
		spin(200);
		// Predicted work of the second round is pending while it runs.
		if (((Args *) argsBlock)->round == 2 && kordo_get_predicted_elapsed_time() > 0.0)
			positiveElapsedSeen.store(true, std::memory_order_relaxed);
	}

	void outer(void *argsBlock, void *, kordo_address_translation_entry_t *)
	{
		const int round = ((Args *) argsBlock)->round;
		for (int i = 0; i < 4; i++)
			spawn(leafType, round);
		spawn(emptyType, round);
		spawn(leafType, round, kordo_if_0_task);
		kordo_taskwait("outer");

		kordo_user_lock(&mutexHandle, "outer");
		sharedCounter++;
		kordo_user_unlock(&mutexHandle);

		kordo_wait_for(100);
	}

	void dependsOnTarget(void *, void *, void *handler)
	{
		kordo_register_readwrite_depinfo(handler, &dependencyTarget, sizeof(dependencyTarget), 0);
	}

	void writer(void *, void *, kordo_address_translation_entry_t *)
	{
		spin(2000);
		dependencyTarget++;
	}

	void dependent(void *, void *, kordo_address_translation_entry_t *)
	{
		dependencyTarget++;
	}

	void sleeper(void *, void *, kordo_address_translation_entry_t *)
	{
		void *context = kordo_get_current_blocking_context();
		sleeperContext.store(context, std::memory_order_release);
		// Long enough for the waker's unblock to come first.
		if (earlyUnblock)
			spin(3000);
		kordo_block_current_task(context);
	}

	void waker(void *, void *, kordo_address_translation_entry_t *)
	{
		void *context;
		while ((context = sleeperContext.load(std::memory_order_acquire)) == nullptr)
			kordo_wait_for(50);
		// Give the sleeper the time to block first, unless it must not.
		if (!earlyUnblock)
			kordo_wait_for(2000);
		kordo_unblock_task(context);
	}

	void root(void *, void *, kordo_address_translation_entry_t *)
	{
		for (int round = 1; round <= 2; round++) {
			for (int i = 0; i < 8; i++)
				spawn(outerType, round);
			kordo_taskwait("round");
		}

		// Not ready when submitted: the creator gives its CPU up until the
		// if(0) child has run elsewhere.
		spawn(writerType, 0, 0, 1);
		spawn(dependentType, 0, kordo_if_0_task, 1);

		spawn(sleeperType, 0);
		spawn(wakerType, 0);
		kordo_taskwait("root");
	}

	void rootDisposed(void *)
	{
		rootDone.store(true, std::memory_order_seq_cst);
	}
}

int main(int argc, char **argv)
{
	if (argc < 2 || argc > 3 || chdir(argv[1]) != 0)
		return 64;
	if (argc == 3) {
		if (std::string(argv[2]) != "early-unblock")
			return 64;
		earlyUnblock = true;
	}

	rootType.define("root", root);
	rootType.info.destroy_args_block = rootDisposed;
	outerType.define("outer", outer);
	leafType.define("leaf", leaf);
	emptyType.define("empty", nullptr);
	writerType.define("writer", writer, dependsOnTarget);
	dependentType.define("dependent", dependent, dependsOnTarget);
	sleeperType.define("sleeper", sleeper);
	wakerType.define("waker", waker);

	if (kordo_check_api_versions(&APICheck::_runtimeAPIVersions) != 1)
		return 2;
	kordo_preinit();
	const bool enabled = Monitoring::isEnabled();

	Task *task = AddTask::createTask(&rootType.info, &rootType.invocation, nullptr, sizeof(Args), 0, 0, false);
	AddTask::submitTask(task, nullptr, false);
	kordo_init();
	while (!rootDone.load(std::memory_order_seq_cst))
		std::this_thread::yield();
	kordo_shutdown();

	// What each type's pending figures came back to; its destructor checks
	// the same at exit.
	size_t left = 0;
	size_t sampled = 0;
	Tasktype::processAllTasktypes([&](const std::string &, const std::string &, TasktypeStatistics &statistics) {
		left += statistics.getAccumulatedCost() + statistics.getNumAccumulatedInstances()
			+ statistics.getNumPredictionlessInstances() + statistics.getCompletedTime();
		if (statistics.getTimingNumSamples() > 0)
			sampled++;
	});
	printf("monitoring=%s counter=%ld target=%ld left=%zu sampled-types=%zu positive-elapsed=%s\n",
		enabled ? "on" : "off", sharedCounter, dependencyTarget, left, sampled,
		positiveElapsedSeen.load() ? "yes" : "no");
	return 0;
}
