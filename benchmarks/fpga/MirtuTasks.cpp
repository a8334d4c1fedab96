// The task cycle of libmirtu on the simulated board: create, add three
// arguments, submit, collect and delete, in nanoseconds per task, from one
// thread and from one per CPU, to one accelerator and to several, against
// the threaded hardware model.
//
// Three figures a row: the wall time per task; the library's share, the
// time spent inside libmirtu's calls per task (polls that found nothing,
// which wait for the model, left out); and the model's own share, the time
// its thread spent in passes that did work, per task.
//
//   fpga-mirtu-tasks [tasks per thread]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "MirtuBoard.hpp"
#include "SimulatedBoard.hpp"
#include "libmirtu.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
	double _wall, _library, _model;
};

uint64_t since(Clock::time_point start)
{
	return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
}

Figures run(unsigned threads, unsigned accelerators, unsigned perThread)
{
	simboard::Board::get().reset();
	simboard::ModelBoard board =
		mirtu_test::attachBoard(mirtu_test::board({{accelerators, mirtu_test::AddOneType, 100000, "addOne"}}));
	if (mirtuInit() != MIRTU_SUCCESS) {
		fprintf(stderr, "mirtuInit failed\n");
		exit(1);
	}
	std::vector<mirtu_acc_handle> accs(accelerators);
	size_t count = 0;
	mirtuGetAccs(0, accelerators, accs.data(), &count);
	board._model->setFrequency(100000000);
	board._model->start();

	std::atomic<uint64_t> libraryTime{0};
	const auto start = Clock::now();
	std::vector<std::thread> workers;
	for (unsigned t = 0; t < threads; ++t) {
		workers.emplace_back([&, t] {
			uint64_t inside = 0;
			const mirtu_arg_val args[3] = {1, 2, 3};
			for (unsigned i = 0; i < perThread; ++i) {
				auto begin = Clock::now();
				mirtu_task_handle handle = nullptr;
				mirtuCreateTask((uint64_t(t) << 32) | (i + 1), accs[(t + i) % accelerators], 0, MIRTU_COMPUTE_ENABLE,
					&handle);
				mirtuAddArgs(3, 0, args, handle);
				mirtuSubmitTask(handle);
				inside += since(begin);
				// Collect one task, any: a thread's own may be taken by another.
				for (;;) {
					begin = Clock::now();
					mirtu_task_handle done = nullptr;
					mirtu_task_id id = 0;
					if (mirtuTryGetFinishedTask(&done, &id) == MIRTU_SUCCESS) {
						mirtuDeleteTask(&done);
						inside += since(begin);
						break;
					}
				}
			}
			libraryTime += inside;
		});
	}
	for (std::thread &worker : workers)
		worker.join();
	const double wall = static_cast<double>(since(start));
	board._model->stop();
	const double tasks = static_cast<double>(threads) * perThread;
	Figures figures{wall / tasks, static_cast<double>(libraryTime.load()) / tasks,
		static_cast<double>(board._model->busyNanoseconds()) / tasks};
	mirtuFini();
	return figures;
}

} // namespace

int main(int argc, char **argv)
{
	const unsigned perThread = argc > 1 ? static_cast<unsigned>(atoi(argv[1])) : 20000;
	const unsigned all = std::max(1u, std::thread::hardware_concurrency() - 1);
	printf("libmirtu task cycle (create, 3 arguments, submit, collect, delete) on the threaded model\n");
	printf("%u tasks a thread; 'all' is %u threads (one CPU left to the model)\n\n", perThread, all);
	printf("%8s %6s %14s %16s %14s\n", "threads", "accs", "wall ns/task", "library ns/task", "model ns/task");
	for (unsigned accs : {1u, 4u}) {
		Figures one = run(1, accs, perThread);
		printf("%8u %6u %14.0f %16.0f %14.0f\n", 1u, accs, one._wall, one._library, one._model);
		Figures many = run(all, accs, std::max(1u, perThread / all));
		printf("%8u %6u %14.0f %16.0f %14.0f\n", all, accs, many._wall, many._library, many._model);
		printf("%8s %6u %14.2f   (wall time a task, 1 thread / all threads)\n", "ratio", accs, one._wall / many._wall);
	}
	return 0;
}
