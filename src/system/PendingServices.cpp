/*
 * Runs each spawned function on a thread of its own, kept in a locked list until shutdown joins
 * them all.
 */
#include <atomic>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "PendingServices.hpp"
#include "tasks/SpawnFunction.hpp"

namespace {
	std::mutex servicesLock;
	std::vector<std::thread> services;
}

void PendingServices::spawnFunction(void (*function)(void *), void *args, void (*completionCallback)(void *), void *completionArgs, const char *)
{
	// Counted before the thread exists, so the counter cannot read zero while this function is
	// still to run.
	SpawnFunction::_pendingSpawnedFunctions.fetch_add(1, std::memory_order_seq_cst);
	std::lock_guard<std::mutex> guard(servicesLock);
	services.emplace_back([=]() {
		function(args);
		if (completionCallback != nullptr)
			completionCallback(completionArgs);
		// Last, so the count also covers the completion callback.
		SpawnFunction::_pendingSpawnedFunctions.fetch_sub(1, std::memory_order_seq_cst);
	});
}

void PendingServices::spawnFunctionShutdown()
{
	std::lock_guard<std::mutex> guard(servicesLock);
	for (std::thread &service : services)
		service.join();
	services.clear();
}

void PendingServices::waitForUs(uint64_t timeUs)
{
	struct timespec delay;
	delay.tv_sec = (time_t) (timeUs / 1000000);
	// The remainder stays below one second, as nanosleep requires: 2500000 us gives 2 s and
	// 500000000 ns.
	delay.tv_nsec = (long) (timeUs % 1000000) * 1000;
	while (nanosleep(&delay, &delay) != 0) {
	}
}
