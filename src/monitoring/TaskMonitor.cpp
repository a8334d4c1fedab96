/*
 * Appends the task section of the monitoring report to the caller's stream as aligned text. One
 * pass over the registered task types prints a timing block for a type with timed instances, then
 * two lines for each monitored counter with instances of its own. The run's length is read once
 * before the pass, so the types' parallelism figures share one denominator.
 */
#include <cmath>
#include <iomanip>
#include <string>

#include "TaskMonitor.hpp"
#include "Tasktype.hpp"

namespace {
	//! "NA" without a sample, else the percentage with 2 decimals.
	std::string accuracyText(double accuracy)
	{
		// Tested first, since a NaN would otherwise be printed as a number with a percent sign.
		if (std::isnan(accuracy))
			return "NA";
		// A stream of its own keeps the 2-decimal precision from replacing the report's 5
		// decimals.
		std::ostringstream text;
		text << std::fixed << std::setprecision(2) << accuracy << "%";
		return text.str();
	}

	//! Cache occupancy and local and remote memory bandwidth are bytes:
	//! the report shows kilobytes.
	bool inKilobytes(HWCounters::counters_t counter)
	{
		return counter == HWCounters::HWC_PQOS_MON_EVENT_L3_OCCUP
			|| counter == HWCounters::HWC_PQOS_MON_EVENT_LMEM_BW
			|| counter == HWCounters::HWC_PQOS_MON_EVENT_RMEM_BW;
	}
}

void TaskMonitor::displayStatistics(std::stringstream &stream) const
{
	// The effective parallelism is the CPUs the type kept busy on average:
	// microseconds of its instances over microseconds of the run.
	const double elapsed = (double) getElapsedTime();

	// These settings stay on the stream for all the lines below, while setw holds for one item
	// only and is repeated.
	stream << std::left << std::fixed << std::setprecision(5);
	stream << "\n+-----------------------------+\n";
	stream << "|       TASK STATISTICS       |\n";
	stream << "+-----------------------------+\n";

	Tasktype::processAllTasktypes([&](const std::string &label, const std::string &, TasktypeStatistics &statistics) {
		const size_t instances = statistics.getTimingNumInstances();
		if (instances > 0) {
			const std::string header = "STATS";
			const std::string area = "MONITORING";
			stream << std::setw(7) << header << " " << std::setw(12) << area << " "
				<< std::setw(30) << "TASK-TYPE (INSTANCES)" << " "
				<< std::setw(25) << (label + " (" + std::to_string(instances) + ")") << "\n";
			stream << std::setw(7) << header << " " << std::setw(12) << area << " "
				<< std::setw(30) << "NORMALIZED COST" << " " << std::setw(25) << "AVG / STDEV" << " "
				<< std::setw(10) << statistics.getTimingRollingAverage() << " / "
				<< std::setw(10) << statistics.getTimingStddev() << "\n";
			stream << std::setw(7) << header << " " << std::setw(12) << area << " "
				<< std::setw(30) << "NORMALIZED COST" << " " << std::setw(25) << "PREDICTION ACCURACY" << " "
				<< std::setw(10) << accuracyText(statistics.getTimingAccuracy()) << "\n";
			// Instances that overlap push this above 1: 6000000 accumulated over 2000000 elapsed
			// prints 3.00000. A zero elapsed time prints 0 instead of dividing.
			stream << std::setw(7) << header << " " << std::setw(12) << area << " "
				<< std::setw(30) << "EFFECTIVE PARALLELISM" << " " << std::setw(25) << "RAW DATA" << " "
				<< std::setw(10) << ((elapsed > 0.0) ? statistics.getAccumulatedTime() / elapsed : 0.0) << "\n";
		}

		const size_t numCounters = MonitoredCounters::count();
		for (size_t i = 0; i < numCounters; i++) {
			// Counters keep their own instance counts, so one can be skipped although the type has
			// timings.
			if (statistics.getCounterNumInstances(i) == 0)
				continue;
			// Applies to sum, average and deviation alike, so 2048 bytes print as 2.00000; the
			// accuracy is a percentage and stays undivided.
			const double divisor = inKilobytes(MonitoredCounters::counter(i)) ? 1024.0 : 1.0;
			const std::string name = MonitoredCounters::name(i);
			stream << std::setw(7) << "STATS" << " " << std::setw(12) << "HWCOUNTERS" << " "
				<< std::setw(30) << name << " " << std::setw(25) << "SUM / AVG / STDEV" << " "
				<< std::setw(15) << statistics.getCounterSum(i) / divisor << " / "
				<< std::setw(15) << statistics.getCounterAverage(i) / divisor << " / "
				<< std::setw(15) << statistics.getCounterStddev(i) / divisor << "\n";
			stream << std::setw(7) << "STATS" << " " << std::setw(12) << "HWCOUNTERS" << " "
				<< std::setw(30) << name << " " << std::setw(25) << "PREDICTION ACCURACY" << " "
				<< std::setw(10) << accuracyText(statistics.getCounterAccuracy(i)) << "\n";
		}

		// Inside the callback, so the rule closes each type's block, even an empty one.
		stream << "+-----------------------------+\n";
	});
}
