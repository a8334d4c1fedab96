#include <algorithm>
#include <cassert>

#include "IdlePolicy.hpp"
#include "executors/threads/ThreadManager.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "executors/threads/cpu-managers/default/DefaultCPUManager.hpp"

void IdlePolicy::execute(ComputePlace *cpu, CPUManagerPolicyHint hint, size_t numRequested)
{
	if (hint == IDLE_CANDIDATE) {
		assert(cpu != nullptr);
		if (!_cpuManager.cpuBecomesIdle((CPU *) cpu))
			return;

		WorkerThread *currentThread = WorkerThread::getCurrentWorkerThread();
		assert(currentThread != nullptr);
		ThreadManager::addIdler(currentThread);
		currentThread->switchTo(nullptr);
		return;
	}

	assert(numRequested > 0);
	// The usual answer on a busy host, asked by every server as it leaves.
	if (!_cpuManager.anyIdleCPUs())
		return;

	// Bounded by the host's CPUs: the request path allocates nothing.
	const size_t numCPUs = std::min(_numCPUs, numRequested);
	CPU *idleCPUs[numCPUs];
	const size_t numIdle = _cpuManager.getIdleCPUs(numCPUs, idleCPUs);
	for (size_t i = 0; i < numIdle; i++) {
		assert(idleCPUs[i] != nullptr);
		ThreadManager::resumeIdle(idleCPUs[i], false, false);
	}
}
