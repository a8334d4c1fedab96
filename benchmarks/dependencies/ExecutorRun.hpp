#ifndef KORDO_BENCHMARKS_EXECUTOR_RUN_HPP
#define KORDO_BENCHMARKS_EXECUTOR_RUN_HPP

#include <chrono>
#include <thread>

#include "dependencies/linear-regions-fragmented/TestExecutor.hpp"

namespace DependencyTest {
	//! Seconds taken on the test executor's workers (one per CPU but one, the
	//! submitting thread's) by a root task whose children submit(executor,
	//! root) creates, waited for and disposed of, start to stop.
	template <typename SubmitType>
	double timeOnWorkers(SubmitType submit)
	{
		auto begin = std::chrono::steady_clock::now();
		{
			unsigned cpus = std::thread::hardware_concurrency();
			TestExecutor executor((cpus > 1) ? cpus - 1 : 1);
			Task *root = executor.createRoot();
			submit(executor, root);
			executor.taskwait(root);
			executor.finishRoot(root);
			executor.stop();
			destroyTask(root);
		}
		auto end = std::chrono::steady_clock::now();
		return std::chrono::duration<double>(end - begin).count();
	}
}

#endif // KORDO_BENCHMARKS_EXECUTOR_RUN_HPP
