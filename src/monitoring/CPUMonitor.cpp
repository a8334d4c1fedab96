/*
 * Owns one activeness record per CPU, sums the records for the elapsed-time prediction and prints
 * them as a table for the report.
 */
#include <iomanip>

#include "CPUMonitor.hpp"

CPUMonitor::CPUMonitor(size_t numCPUs) :
	_cpuStatistics(new CPUStatistics[numCPUs]),
	_numCPUs(numCPUs)
{
	assert(_cpuStatistics != nullptr && "_cpuStatistics != nullptr");
}

CPUMonitor::~CPUMonitor()
{
	assert(_cpuStatistics != nullptr && "_cpuStatistics != nullptr");
	delete[] _cpuStatistics;
}

float CPUMonitor::getTotalActiveness()
{
	float total = 0.0f;
	// Each reading takes only that CPU's lock, so the sum is no single snapshot: a CPU already
	// read may change state before the last one is.
	for (size_t cpu = 0; cpu < _numCPUs; cpu++)
		total += _cpuStatistics[cpu].getActiveness();
	return total;
}

void CPUMonitor::displayStatistics(std::stringstream &stream)
{
	stream << std::fixed << std::setprecision(2);
	stream << "\n+-----------------------------+\n";
	stream << "|       CPU STATISTICS        |\n";
	stream << "+-----------------------------+\n";
	stream << "|   CPU(id) - Activeness(%)   |\n";
	stream << "+-----------------------------+\n";

	// Two CPUs to a line.
	for (size_t cpu = 0; cpu < _numCPUs; cpu++) {
		const std::string label = "CPU(" + std::to_string(cpu) + ")";
		stream << std::left << std::setw(8) << label << " - "
			<< std::right << std::setw(6) << _cpuStatistics[cpu].getActiveness() * 100.0 << "%";
		// With 3 CPUs, 0 and 1 share a line and 2 ends its own.
		stream << ((cpu % 2 == 1 || cpu + 1 == _numCPUs) ? "\n" : " | ");
	}

	stream << "+-----------------------------+\n\n";
}
