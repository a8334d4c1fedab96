#ifndef KORDO_RAPL_HARDWARE_COUNTERS_HPP
#define KORDO_RAPL_HARDWARE_COUNTERS_HPP

#include <cstddef>
#include <cstdint>
#include <string>

#include "hardware-counters/HardwareCountersInterface.hpp"

//! The energy each processor package and its sub-domains used during the
//! run, from the kernel's power-capping files (below the system root, see
//! SystemRoot).  The counters are read twice: when the back-end is created
//! at start-up and when it is deleted at shutdown, which writes the report
//! when verbose.  It takes no part in per-task or per-thread counting.
//!
//! Every failure to find or read the files is fatal: the machine has no
//! RAPL, and the user asked for it.  Created and deleted by the facade on
//! the main thread.
class RAPLHardwareCounters : public HardwareCountersInterface {
public:
	//! The package domain and up to four sub-domains.
	static constexpr size_t RAPL_NUM_DOMAINS = 5;
	static constexpr size_t RAPL_MAX_PACKAGES = 16;
	//! Bytes of each domain name, with its terminator.
	static constexpr size_t RAPL_BUFFER_SIZE = 256;

private:
	//! Write the report at destruction.
	bool _verbose;

	//! The report's path.
	std::string _verboseFile;

	//! The CPU manager's CPUs and the host's physical packages.
	size_t _numCPUs;
	size_t _numPackages;

	// Per package p: [p][0] its own domain, [p][1] to [p][4] its sub-domains
	// 0 to 3.  Written by the constructor and the destructor only.

	//! The domain's name, as the kernel gives it.
	char _eventNames[RAPL_MAX_PACKAGES][RAPL_NUM_DOMAINS][RAPL_BUFFER_SIZE];

	//! The domain's energy file.
	std::string _fileNames[RAPL_MAX_PACKAGES][RAPL_NUM_DOMAINS];

	//! The domain exists.
	bool _validEvents[RAPL_MAX_PACKAGES][RAPL_NUM_DOMAINS];

	//! Energy in microjoules at creation and at destruction.  64 bits on
	//! every target: the kernel's counters pass 2^32 within minutes.
	uint64_t _startValues[RAPL_MAX_PACKAGES][RAPL_NUM_DOMAINS];
	uint64_t _finishValues[RAPL_MAX_PACKAGES][RAPL_NUM_DOMAINS];

	//! Where the domain's counter wraps to 0 ("max_energy_range_uj"), or 0
	//! when the kernel does not say.
	uint64_t _energyRanges[RAPL_MAX_PACKAGES][RAPL_NUM_DOMAINS];

	//! Fatal unless "/proc/cpuinfo" describes an Intel processor of family 6
	//! (or no vendor or family at all).
	void raplDetectCPU();

	//! Fatal for 0 or more than RAPL_MAX_PACKAGES packages.
	void raplDetectPackages();

	//! Finds the domains (fatal when a package has none), then takes the
	//! start values.
	void raplInitialize();

	//! Reads every valid domain's counter; fatal when one cannot be read.
	void raplReadCounters(uint64_t values[RAPL_MAX_PACKAGES][RAPL_NUM_DOMAINS]);

	//! Takes the finish values and writes the report when verbose.
	void raplShutdown();

public:
	RAPLHardwareCounters(bool verbose, const std::string &verboseFile);

	~RAPLHardwareCounters();

	void threadInitialized(ThreadHardwareCountersInterface *) override
	{
	}

	void threadShutdown(ThreadHardwareCountersInterface *) override
	{
	}

	void updateTaskCounters(ThreadHardwareCountersInterface *, TaskHardwareCountersInterface *) override
	{
	}

	void updateRuntimeCounters(CPUHardwareCountersInterface *, ThreadHardwareCountersInterface *) override
	{
	}

	//! Appends the report to the verbose file, or writes it to standard
	//! output (with a warning) when the file cannot be opened.
	void displayStatistics() const override;
};

#endif // KORDO_RAPL_HARDWARE_COUNTERS_HPP
