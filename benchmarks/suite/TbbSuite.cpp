// The scenarios with Intel TBB, as a user of TBB writes them: independent
// tasks in a task_group; tasks with dependencies as a flow graph of
// continue_nodes, one per task, whose edges come from the same accesses the
// other systems declare (a reader follows the block's last writer; a writer
// follows the last writer and every reader since).  The graph is built
// completely, then its sources are started: a continue_node counts its
// predecessors when the edges are made, so it cannot start before.
//
// Threads: one arena of as many threads as the process has CPUs, each thread
// bound to one CPU of the affinity mask by its arena slot when it joins.

#include <tbb/flow_graph.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#include <tbb/task_scheduler_observer.h>

#include <sched.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "SuiteDriver.h"
#include "SuiteKernels.h"

namespace {
	typedef tbb::flow::continue_node<tbb::flow::continue_msg> node_t;

	std::vector<int> cpus;

	// Binds every thread that enters the arena to the CPU of its slot.
	class Pinning : public tbb::task_scheduler_observer {
	public:
		explicit Pinning(tbb::task_arena &arena) : tbb::task_scheduler_observer(arena)
		{
			observe(true);
		}

		void on_scheduler_entry(bool) override
		{
			const int slot = tbb::this_task_arena::current_thread_index();
			if (slot < 0 || cpus.empty())
				return;
			cpu_set_t set;
			CPU_ZERO(&set);
			CPU_SET(cpus[(size_t) slot % cpus.size()], &set);
			sched_setaffinity(0, sizeof(set), &set);
		}
	};

	tbb::task_arena *arena = nullptr;

	// A task graph built from declared accesses.
	class Graph {
	public:
		template <typename Body>
		void task(std::initializer_list<const void *> reads, const void *write, Body body)
		{
			_tasks.emplace_back(new Task(_graph, body));
			Task *task = _tasks.back().get();
			_predecessors.clear();
			_mark++;
			for (const void *address : reads) {
				if (address == nullptr || address == write)
					continue;
				Region &region = _regions[address];
				if (region.writer != nullptr)
					addPredecessor(region.writer);
				region.readers.push_back(task);
			}
			if (write != nullptr) {
				Region &region = _regions[write];
				if (region.writer != nullptr)
					addPredecessor(region.writer);
				for (Task *reader : region.readers)
					addPredecessor(reader);
				region.readers.clear();
				region.writer = task;
			}
			for (Task *predecessor : _predecessors)
				tbb::flow::make_edge(predecessor->node, task->node);
			if (_predecessors.empty())
				_sources.push_back(task);
		}

		void run()
		{
			for (Task *source : _sources)
				source->node.try_put(tbb::flow::continue_msg());
			_graph.wait_for_all();
		}

	private:
		struct Task {
			node_t node;
			// The last task whose predecessors included this one: no
			// duplicate edges, without a search.
			unsigned long mark = 0;

			template <typename Body>
			Task(tbb::flow::graph &graph, Body body) :
				node(graph, [body](const tbb::flow::continue_msg &) { body(); })
			{
			}
		};

		struct Region {
			Task *writer = nullptr;
			std::vector<Task *> readers;
		};

		void addPredecessor(Task *task)
		{
			if (task->mark == _mark)
				return;
			task->mark = _mark;
			_predecessors.push_back(task);
		}

		tbb::flow::graph _graph;
		std::vector<std::unique_ptr<Task>> _tasks;
		std::vector<Task *> _sources;
		std::vector<Task *> _predecessors;
		std::unordered_map<const void *, Region> _regions;
		unsigned long _mark = 0;
	};

	template <typename Function>
	void inArena(Function function)
	{
		arena->execute(function);
	}

	void tbbEmpty(long tasks)
	{
		inArena([&] {
			tbb::task_group group;
			for (long i = 0; i < tasks; i++)
				group.run([] { suite_empty(); });
			group.wait();
		});
	}

	void tbbChain(double *value, long tasks)
	{
		inArena([&] {
			Graph graph;
			for (long i = 0; i < tasks; i++)
				graph.task({}, value, [value] { *value += 1.0; });
			graph.run();
		});
	}

	void tbbFan(double *value, double *slots, long readers, long rounds)
	{
		inArena([&] {
			Graph graph;
			for (long round = 0; round < rounds; round++) {
				graph.task({}, value, [value] { *value += 1.0; });
				for (long i = 0; i < readers; i++) {
					double *slot = &slots[i];
					graph.task({value}, nullptr, [value, slot] { *slot = *value; });
				}
				graph.task({}, value, [value, slots, readers] {
					*value = suite_sum(slots, (size_t) readers) / (double) readers;
				});
			}
			graph.run();
		});
	}

	double *block(double *grid, int nb, int bs, int i, int j)
	{
		if (i < 0 || j < 0 || i >= nb || j >= nb)
			return nullptr;
		return grid + ((size_t) i * nb + j) * bs * bs;
	}

	void tbbStencil(double *grid, int nb, int bs, int sweeps)
	{
		inArena([&] {
			Graph graph;
			for (int sweep = 0; sweep < sweeps; sweep++) {
				for (int i = 0; i < nb; i++) {
					for (int j = 0; j < nb; j++) {
						double *c = block(grid, nb, bs, i, j);
						double *n = block(grid, nb, bs, i - 1, j), *s = block(grid, nb, bs, i + 1, j);
						double *w = block(grid, nb, bs, i, j - 1), *e = block(grid, nb, bs, i, j + 1);
						graph.task({n, s, w, e}, c, [=] { stencil_block(c, n, s, w, e, bs); });
					}
				}
			}
			graph.run();
		});
	}

	void tbbCholesky(double *matrix, int nb, int bs)
	{
		inArena([&] {
			Graph graph;
			for (int k = 0; k < nb; k++) {
				double *kk = block(matrix, nb, bs, k, k);
				graph.task({}, kk, [=] { cholesky_potrf(kk, bs); });
				for (int i = k + 1; i < nb; i++) {
					double *ik = block(matrix, nb, bs, i, k);
					graph.task({kk}, ik, [=] { cholesky_trsm(kk, ik, bs); });
				}
				for (int i = k + 1; i < nb; i++) {
					double *ik = block(matrix, nb, bs, i, k);
					double *ii = block(matrix, nb, bs, i, i);
					graph.task({ik}, ii, [=] { cholesky_syrk(ik, ii, bs); });
					for (int j = k + 1; j < i; j++) {
						double *jk = block(matrix, nb, bs, j, k);
						double *ij = block(matrix, nb, bs, i, j);
						graph.task({ik, jk}, ij, [=] { cholesky_gemm(ik, jk, ij, bs); });
					}
				}
			}
			graph.run();
		});
	}

	double tbbDot(const double *x, const double *y, size_t n, size_t chunk)
	{
		const size_t chunks = (n + chunk - 1) / chunk;
		std::vector<double> partials(chunks);
		inArena([&] {
			tbb::task_group group;
			for (size_t c = 0; c < chunks; c++) {
				const size_t begin = c * chunk;
				const size_t end = (begin + chunk < n) ? begin + chunk : n;
				double *partial = &partials[c];
				group.run([=] { *partial = dot_chunk(x, y, begin, end); });
			}
			group.wait();
		});
		return suite_sum(partials.data(), chunks);
	}
}

int main(int argc, char **argv)
{
	cpus.resize(CPU_SETSIZE);
	cpus.resize((size_t) suite_affinity_cpus(cpus.data(), (int) cpus.size()));
	const int threads = cpus.empty() ? 1 : (int) cpus.size();
	tbb::global_control parallelism(tbb::global_control::max_allowed_parallelism, (size_t) threads);
	tbb::task_arena threadArena(threads);
	threadArena.initialize();
	Pinning pinning(threadArena);
	arena = &threadArena;
	static const suite_implementation_t implementation = {
		tbbEmpty, tbbChain, tbbFan, tbbStencil, tbbCholesky, tbbDot
	};
	const int status = suite_main(argc, argv, &implementation);
	arena = nullptr;
	return status;
}
