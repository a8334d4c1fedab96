// The empty and live scenarios with Intel TBB, as a user of TBB writes them:
// independent tasks in a task_group of one arena.  cost.py runs it on one
// CPU, so the arena has one thread and every task waits until group.wait().

#include <tbb/global_control.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <sched.h>

#include "CostDriver.h"
#include "SuiteKernels.h"

namespace {
	tbb::task_arena *arena = nullptr;

	void tbbEmpty(long tasks)
	{
		arena->execute([&] {
			tbb::task_group group;
			for (long i = 0; i < tasks; i++)
				group.run([] { suite_empty(); });
			group.wait();
		});
	}
}

int main(int argc, char **argv)
{
	cpu_set_t set;
	int threads = 1;
	if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
		threads = CPU_COUNT(&set);
	tbb::global_control parallelism(tbb::global_control::max_allowed_parallelism, (size_t) threads);
	tbb::task_arena threadArena(threads);
	threadArena.initialize();
	arena = &threadArena;
	static const cost_implementation_t implementation = {tbbEmpty, nullptr, nullptr, nullptr, nullptr};
	const int status = cost_main(argc, argv, &implementation);
	arena = nullptr;
	return status;
}
