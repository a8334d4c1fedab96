/*
 * Runs monitoring's life cycle and turns the task types' statistics into two predictions.
 * Pre-initialisation fixes the counters and the size of a task's statistics area and creates the
 * task monitor; initialisation adds the CPU monitor; shutdown stores, reports, deletes and finally
 * switches the enabled flag off. Both predictions start from the same sum of pending work: one
 * divides it by a time to get a number of CPUs, the other by the CPUs' total activeness to get
 * microseconds.
 */
#include <cassert>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

#include "CPUMonitor.hpp"
#include "MonitoredCounters.hpp"
#include "Monitoring.hpp"
#include "MonitoringNotifications.hpp"
#include "TaskMonitor.hpp"
#include "Tasktype.hpp"
#include "executors/threads/CPUManager.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "support/JsonFile.hpp"
#include "tasks/Task.hpp"

ConfigVariable<bool> Monitoring::_enabled("monitoring.enabled");
ConfigVariable<bool> Monitoring::_verbose("monitoring.verbose");
ConfigVariable<bool> Monitoring::_wisdomEnabled("monitoring.wisdom");
ConfigVariable<std::string> Monitoring::_outputFile("monitoring.verbose_file");
JsonFile *Monitoring::_wisdom = nullptr;
CPUMonitor *Monitoring::_cpuMonitor = nullptr;
TaskMonitor *Monitoring::_taskMonitor = nullptr;
std::atomic<size_t> Monitoring::_predictedCPUUsage(0);
size_t Monitoring::_allocationSize = 0;

// The runtime's tasks.
template void Monitoring::taskCreatedWhenEnabled<Task>(Task *task);
template void Monitoring::taskChangedStatusWhenEnabled<Task>(Task *task, monitoring_task_status_t status);
template void Monitoring::taskCompletedUserCodeWhenEnabled<Task>(Task *task);
template void Monitoring::taskFinishedWhenEnabled<Task>(Task *task);

void Monitoring::preinitialize()
{
	// A window that means nothing stops the run here, also without
	// monitoring or task types: the task types read the same option.
	TasktypeStatistics::getRollingWindow();

	if (!isEnabled())
		return;

	// Comes before the size below, because the statistics area also holds the predictions for
	// these counters.
	MonitoredCounters::capture();
	_allocationSize = sizeof(TaskStatistics) + TaskStatistics::getAllocationSize();

	_taskMonitor = new TaskMonitor();
	assert(_taskMonitor != nullptr && "_taskMonitor != nullptr");

	if (_wisdomEnabled)
		loadMonitoringWisdom();
}

void Monitoring::initialize()
{
	assert(CPUManager::isPreinitialized() && "CPUManager::isPreinitialized()");
	if (!isEnabled())
		return;
	initialize(CPUManager::getTotalCPUs());
}

void Monitoring::initialize(size_t numCPUs)
{
	if (!isEnabled())
		return;
	_cpuMonitor = new CPUMonitor(numCPUs);
	assert(_cpuMonitor != nullptr && "_cpuMonitor != nullptr");
}

void Monitoring::shutdown()
{
	// A second call returns here, since the first one cleared the flag.
	if (!isEnabled())
		return;

	// The wisdom first: a report that cannot be written loses no wisdom.
	if (_wisdomEnabled)
		storeMonitoringWisdom();
	if (_verbose)
		displayStatistics();

	assert(_cpuMonitor != nullptr && "_cpuMonitor != nullptr");
	assert(_taskMonitor != nullptr && "_taskMonitor != nullptr");
	delete _cpuMonitor;
	delete _taskMonitor;
	_cpuMonitor = nullptr;
	_taskMonitor = nullptr;

	// Every later notification and query returns at once; the allocation
	// size stays, for the tasks still to be freed.
	_enabled.setValue(false);
}

void Monitoring::registerTasktype(kordo_task_info_t *taskInfo)
{
	Tasktype::registerTasktype(taskInfo);
}

void Monitoring::cpuBecomesIdleWhenEnabled(int cpuIndex)
{
	// Holds only between initialize and shutdown: with monitoring enabled, a CPU notification sent
	// before initialize stops here in builds with assertions.
	assert(_cpuMonitor != nullptr && "_cpuMonitor != nullptr");
	_cpuMonitor->cpuBecomesIdle(cpuIndex);
}

void Monitoring::cpuBecomesActiveWhenEnabled(int cpuIndex)
{
	assert(_cpuMonitor != nullptr && "_cpuMonitor != nullptr");
	_cpuMonitor->cpuBecomesActive(cpuIndex);
}

void Monitoring::getPendingWorkload(double &workload, size_t &predictionless)
{
	// Set before the walk, so that the caller gets 0 and 0 when no type has work pending.
	workload = 0.0;
	predictionless = 0;
	Tasktype::processAllTasktypes([&](const std::string &, const std::string &, TasktypeStatistics &statistics) {
		const double completed = (double) statistics.getCompletedTime();
		const double predicted = statistics.getTimingPrediction(statistics.getAccumulatedCost());
		// A type predicted at 500 with 200 completed adds 300. One predicted at 200 with 500
		// completed adds nothing rather than cancelling other types' work, and its predictionless
		// instances are left out as well.
		if (predicted > completed) {
			workload += predicted - completed;
			predictionless += statistics.getNumPredictionlessInstances();
		}
	});
}

size_t Monitoring::computeCPUUsage(double workload, size_t predictionless, size_t time, size_t availableCPUs)
{
	size_t usage = (predictionless > 0) ? predictionless : 1;
	if (workload > 0.0) {
		// In doubles until it is known to fit: a time of 0, or a small one
		// against much work, gives more than any CPU count.
		const double extra = (time > 0) ? std::floor(workload / (double) time) : (double) availableCPUs;
		// For a workload of 1000, a time of 300, no predictionless instances and 8 CPUs, extra is
		// 3 and the usage 1 + 3 = 4. With a time of 100, extra is 10 and the usage 8.
		usage = (extra >= (double) availableCPUs) ? availableCPUs : usage + (size_t) extra;
	}
	// The sum can pass the limit although extra alone did not: 3 predictionless instances and an
	// extra of 6 make 9, cut to 8 available CPUs.
	return (usage < availableCPUs) ? usage : availableCPUs;
}

double Monitoring::computeElapsedTime(double workload, double activeness)
{
	if (workload <= 0.0)
		return 0.0;
	if (activeness <= 0.0)
		return workload;
	// The activeness is summed over the CPUs, so it acts as the number of busy CPUs: 900
	// microseconds of work at 1.5 take 600.
	return workload / activeness;
}

size_t Monitoring::getPredictedCPUUsage(size_t time)
{
	if (!isEnabled())
		return 0;

	double workload;
	size_t predictionless;
	getPendingWorkload(workload, predictionless);
	const size_t usage = computeCPUUsage(workload, predictionless, time, CPUManager::getAvailableCPUs());
	_predictedCPUUsage.store(usage, std::memory_order_relaxed);
	return usage;
}

double Monitoring::getPredictedElapsedTime()
{
	// Before the start there is no CPU monitor yet, and no work either.
	if (!isEnabled() || _cpuMonitor == nullptr)
		return 0.0;

	double workload;
	size_t predictionless;
	getPendingWorkload(workload, predictionless);
	return computeElapsedTime(workload, _cpuMonitor->getTotalActiveness());
}

void Monitoring::displayStatistics()
{
	assert(_cpuMonitor != nullptr && "_cpuMonitor != nullptr");
	assert(_taskMonitor != nullptr && "_taskMonitor != nullptr");

	const std::string &path = _outputFile.getValue();
	// Truncation replaces the report of an earlier run at the same path.
	std::ofstream file(path.c_str(), std::ios_base::out | std::ios_base::trunc);
	if (!file.is_open())
		FatalErrorHandler::warn("Could not create or open the verbose file: ", path, ". Using standard output.");

	// Gathered in memory first, so that either destination gets the same text and the number
	// formatting set by the CPU section stays off std::cout.
	std::stringstream text;
	_taskMonitor->displayStatistics(text);
	_cpuMonitor->displayStatistics(text);

	if (file.is_open()) {
		file << text.str();
		file.close();
	} else {
		std::cout << text.str();
		std::cout.flush();
	}
}
