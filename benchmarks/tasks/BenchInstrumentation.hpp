#ifndef KORDO_BENCHMARKS_TASKS_BENCH_INSTRUMENTATION_HPP
#define KORDO_BENCHMARKS_TASKS_BENCH_INSTRUMENTATION_HPP

// What the task benchmarks do with the instrumentation of the core they are
// built over: nothing over the null core; over the verbose core, start the
// back-end once with its configured (by default, the default) areas, send
// the log to a file instead of the default standard error (unlinked, in
// /dev/shm where it exists), run the leader
// thread that collects it while the runtime is up, and count the lines
// written and the log entries allocated.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#ifdef KORDO_BENCH_VERBOSE
#include <InstrumentInitAndShutdown.hpp>
#include <InstrumentVerbose.hpp>

#include "executors/threads/CPUManager.hpp"
#include "lowlevel/threads/ExternalThreadGroup.hpp"
#include "support/config/ConfigVariable.hpp"
#include "system/LeaderThread.hpp"
#endif

namespace BenchInstrumentation {
#ifdef KORDO_BENCH_VERBOSE
	constexpr bool verbose = true;

	//! The log file: in memory where /dev/shm exists, so that the figures
	//! are the log's and not the disk's.
	inline std::string const &logPath()
	{
		static std::string const path = [] {
			char const *folder = (access("/dev/shm", W_OK) == 0) ? "/dev/shm" : std::getenv("TMPDIR");
			return std::string((folder != nullptr) ? folder : "/tmp") + "/tasks-empty-throughput-verbose."
				+ std::to_string(getpid()) + ".log";
		}();
		return path;
	}

	//! Once per process, before the runtime first starts.
	inline void initialize()
	{
		static bool initialized = false;
		if (initialized)
			return;
		initialized = true;
		ExternalThreadGroup::initialize();
		Instrument::initialize();
		ConfigVariable<std::string> const outputFile("instrument.verbose.output_file");
		if (outputFile.getValue() == "/dev/stderr" || outputFile.getValue() == "/dev/stdout") {
			Instrument::Verbose::_output = Instrument::Verbose::openOutput(logPath());
			// Unlinked at once: a run writes hundreds of megabytes, which go
			// when the process ends.
			std::remove(logPath().c_str());
		}
	}

	//! After the runtime started: the leader thread collects from here on.
	inline void runtimeStarted()
	{
		LeaderThread::initialize(CPUManager::getLeaderThreadCPU());
	}

	//! Before the runtime stops; what is left is written at once.
	inline void runtimeStopping()
	{
		LeaderThread::shutdown();
		Instrument::Verbose::collect(true);
	}

	//! The lines written so far, once every line logged so far is: the
	//! caller makes sure that nothing logs meanwhile.  Two collections, as
	//! the first holds back what was stamped after it started.
	inline size_t writtenLines()
	{
		Instrument::Verbose::collect(false);
		Instrument::Verbose::collect(false);
		return Instrument::Verbose::_writtenLines.load();
	}

	inline size_t allocatedEntries()
	{
		return Instrument::Verbose::_allocatedEntries.load();
	}
#else
	constexpr bool verbose = false;

	inline void initialize()
	{
	}

	inline void runtimeStarted()
	{
	}

	inline void runtimeStopping()
	{
	}

	inline size_t writtenLines()
	{
		return 0;
	}

	inline size_t allocatedEntries()
	{
		return 0;
	}
#endif
}

#endif // KORDO_BENCHMARKS_TASKS_BENCH_INSTRUMENTATION_HPP
