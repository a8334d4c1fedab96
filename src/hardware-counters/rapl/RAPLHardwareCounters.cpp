#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "RAPLHardwareCounters.hpp"
#include "executors/threads/CPUManager.hpp"
#include "hardware/HardwareInfo.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "support/SystemRoot.hpp"

namespace {
	//! The kernel's power-capping folder of the RAPL zones.
	const std::string powercapFolder = "/sys/class/powercap/intel-rapl";

	//! Word index (from 0) of the whitespace-separated words of line, or an
	//! empty text when the line has fewer.
	std::string wordOf(const std::string &line, size_t index)
	{
		std::istringstream words(line);
		std::string word;
		for (size_t i = 0; i <= index; i++) {
			if (!(words >> word))
				return std::string();
		}
		return word;
	}

	//! The first word of the file into name (at most size - 1 characters;
	//! empty when the file holds none).  False when the file cannot be
	//! opened.
	bool readName(const std::string &path, char *name, size_t size)
	{
		FILE *file = fopen(path.c_str(), "r");
		if (file == nullptr)
			return false;

		char format[32];
		const int length = snprintf(format, sizeof(format), "%%%zus", size - 1);
		assert(length > 0 && (size_t) length < sizeof(format));
		(void) length;
		if (fscanf(file, format, name) != 1)
			name[0] = '\0';
		fclose(file);
		return true;
	}

	//! The unsigned decimal number the file begins with.  False when the
	//! file cannot be opened or does not begin with one that fits 64 bits.
	bool readNumber(const std::string &path, uint64_t &value)
	{
		FILE *file = fopen(path.c_str(), "r");
		if (file == nullptr)
			return false;

		char text[32];
		const int words = fscanf(file, "%31s", text);
		fclose(file);
		if (words != 1 || text[0] < '0' || text[0] > '9')
			return false;

		char *end = nullptr;
		errno = 0;
		const unsigned long long number = strtoull(text, &end, 10);
		if (errno != 0 || *end != '\0')
			return false;
		value = (uint64_t) number;
		return true;
	}
}

RAPLHardwareCounters::RAPLHardwareCounters(bool verbose, const std::string &verboseFile) :
	_verbose(verbose),
	_verboseFile(verboseFile),
	_numCPUs(0),
	_numPackages(0),
	_eventNames(),
	_fileNames(),
	_validEvents(),
	_startValues(),
	_finishValues(),
	_energyRanges()
{
	raplDetectCPU();
	raplDetectPackages();
	raplInitialize();
}

RAPLHardwareCounters::~RAPLHardwareCounters()
{
	raplShutdown();
}

void RAPLHardwareCounters::raplDetectCPU()
{
	std::ifstream cpuinfo(SystemRoot::path("/proc/cpuinfo"));
	FatalErrorHandler::failIf(!cpuinfo.is_open(), "Could not initialize the RAPL Power library");

	// A processor that names no vendor or family passes: its power-capping
	// files decide.
	std::string line;
	while (std::getline(cpuinfo, line)) {
		bool supported = true;
		if (line.compare(0, 9, "vendor_id") == 0) {
			supported = (wordOf(line, 2).compare(0, 12, "GenuineIntel") == 0);
		} else if (line.compare(0, 10, "cpu family") == 0) {
			const std::string family = wordOf(line, 3);
			char *end = nullptr;
			const long value = strtol(family.c_str(), &end, 10);
			supported = (!family.empty() && *end == '\0' && value == 6);
		}
		FatalErrorHandler::failIf(!supported, "Current architecture not supported by the RAPL Power library");
	}
}

void RAPLHardwareCounters::raplDetectPackages()
{
	_numCPUs = CPUManager::getTotalCPUs();
	_numPackages = HardwareInfo::getNumPhysicalPackages();
	FatalErrorHandler::failIf(_numPackages == 0 || _numPackages > RAPL_MAX_PACKAGES,
		"Current RAPL Power library package topology not supported");
}

void RAPLHardwareCounters::raplInitialize()
{
	for (size_t p = 0; p < _numPackages; p++) {
		const std::string package = powercapFolder + "/intel-rapl:" + std::to_string(p);
		for (size_t e = 0; e < RAPL_NUM_DOMAINS; e++) {
			// Entry 0 is the package itself, entry s + 1 its sub-domain s.
			const std::string domain = (e == 0) ? package
				: package + "/intel-rapl:" + std::to_string(p) + ":" + std::to_string(e - 1);
			const bool opened = readName(SystemRoot::path(domain + "/name"), _eventNames[p][e], RAPL_BUFFER_SIZE);
			if (e == 0)
				FatalErrorHandler::failIf(!opened, "Could not open the needed files for the RAPL Power library");
			if (!opened)
				continue;

			_validEvents[p][e] = true;
			_fileNames[p][e] = SystemRoot::path(domain + "/energy_uj");
			if (!readNumber(SystemRoot::path(domain + "/max_energy_range_uj"), _energyRanges[p][e]))
				_energyRanges[p][e] = 0;
		}
	}

	raplReadCounters(_startValues);
}

void RAPLHardwareCounters::raplReadCounters(uint64_t values[RAPL_MAX_PACKAGES][RAPL_NUM_DOMAINS])
{
	for (size_t p = 0; p < _numPackages; p++) {
		for (size_t e = 0; e < RAPL_NUM_DOMAINS; e++) {
			if (!_validEvents[p][e])
				continue;
			FatalErrorHandler::failIf(!readNumber(_fileNames[p][e], values[p][e]),
				"Could not read power counters with RAPL");
		}
	}
}

void RAPLHardwareCounters::raplShutdown()
{
	raplReadCounters(_finishValues);
	if (_verbose)
		displayStatistics();
}

void RAPLHardwareCounters::displayStatistics() const
{
	std::ofstream file(_verboseFile, std::ios::out | std::ios::app);
	FatalErrorHandler::warnIf(!file.is_open(), "Could not create or open the verbose file: ", _verboseFile, ". ",
		"Using standard output.");

	const char *const rule = "-------------------------------";
	std::ostringstream text;
	text << std::left << std::fixed << std::setprecision(5);
	text << rule << '\n';
	text << std::setw(7) << "STATS" << ' ' << std::setw(6) << "RAPL" << ' '
		<< std::setw(20) << "PACKAGE IDENTIFIER" << ' ' << std::setw(9) << "JOULES" << '\n';
	for (size_t p = 0; p < _numPackages; p++) {
		for (size_t e = 0; e < RAPL_NUM_DOMAINS; e++) {
			if (!_validEvents[p][e])
				continue;
			// A counter that went backwards wrapped; two readings cannot
			// tell how often, so once is assumed.  Without the range the
			// difference stays negative.
			double finish = (double) _finishValues[p][e];
			if (_finishValues[p][e] < _startValues[p][e])
				finish += (double) _energyRanges[p][e];
			const double joules = (finish - (double) _startValues[p][e]) / 1000000.0;
			text << std::setw(7) << "STATS" << ' ' << std::setw(6) << "RAPL" << ' '
				<< std::setw(20) << _eventNames[p][e] << ' ' << std::setw(9) << joules << '\n';
		}
	}
	text << rule << '\n';

	if (file.is_open()) {
		file << text.str();
	} else {
		std::cout << text.str() << std::flush;
	}
}
