/*
 * Fills the runtime information registry with the build texts and the process's resource limits.
 * The texts go straight to RuntimeInfo::addEntry, while each limit passes through a helper that
 * queries it and picks a text or an integer entry. The registry is read by index, so the order of
 * calls here is the order a listing shows. The limits are a snapshot, which a later setrlimit does
 * not update.
 */
#include <cerrno>
#include <cstring>

#include <sys/resource.h>

#include <kordo/version.h>

#include "RuntimeInfo.hpp"
#include "RuntimeInfoEssentials.hpp"

// Appends one entry whatever the query gives, so a reader must check the entry's type: a limit may
// be an integer or a text.
void RuntimeInfoEssentials::addResourceLimitReportEntry(int resource, const std::string &name, const std::string &description, const std::string &units)
{
	struct rlimit64 limits;
	// In C++ glibc may declare this parameter as an enumeration, to which an int does not convert
	// implicitly, hence the cast.
	if (getrlimit64((__rlimit_resource_t) resource, &limits) != 0) {
		// Saved first, because building the arguments of addEntry may allocate and change errno.
		const int error = errno;
		RuntimeInfo::addEntry(name, description, strerror(error), "");
	} else if (limits.rlim_cur == RLIM64_INFINITY) {
		// RLIM64_INFINITY has all bits set and would become -1 once stored as a long, so it is
		// reported as text.
		RuntimeInfo::addEntry(name, description, "unlimited", units);
	} else {
		// The hard limit is not reported.
		RuntimeInfo::addEntry(name, description, (unsigned long long) limits.rlim_cur, units);
	}
}

// addEntry does not look for duplicates, so a second call would append every entry again.
void RuntimeInfoEssentials::initialize()
{
	RuntimeInfo::addEntry("version", "Runtime Version", kordo_get_runtime_version());
	RuntimeInfo::addEntry("branch", "Runtime Branch", kordo_get_runtime_branch());
	RuntimeInfo::addEntry("compiler_version", "Runtime Compiler Version", kordo_get_runtime_compiler_version());
	RuntimeInfo::addEntry("compiler_flags", "Runtime Compiler Flags", kordo_get_runtime_compiler_flags());

	addResourceLimitReportEntry(RLIMIT_CPU, "rlimit_cpu", "Per-process CPU limit, in seconds", "seconds");
	addResourceLimitReportEntry(RLIMIT_FSIZE, "rlimit_fsize", "Largest file that can be created, in bytes", "bytes");
	addResourceLimitReportEntry(RLIMIT_DATA, "rlimit_data", "Maximum size of data segment, in bytes", "bytes");
	addResourceLimitReportEntry(RLIMIT_STACK, "rlimit_stack", "Maximum size of stack segment, in bytes", "bytes");
	addResourceLimitReportEntry(RLIMIT_CORE, "rlimit_core", "Largest core file that can be created, in bytes", "bytes");
	addResourceLimitReportEntry(RLIMIT_RSS, "rlimit_rss",
		"Largest resident set size, in bytes. This affects swapping; processes that are exceeding their resident set size will be more likely to have physical memory taken from them",
		"bytes");
	addResourceLimitReportEntry(RLIMIT_NOFILE, "rlimit_nofile", "Number of open files", "");
	addResourceLimitReportEntry(RLIMIT_AS, "rlimit_as", "Address space limit", "");
	addResourceLimitReportEntry(RLIMIT_NPROC, "rlimit_nproc", "Number of processes", "processes");
	addResourceLimitReportEntry(RLIMIT_MEMLOCK, "rlimit_memlock", "Locked-in-memory address space", "");
	addResourceLimitReportEntry(RLIMIT_LOCKS, "rlimit_locks", "Maximum number of file locks", "file locks");
	addResourceLimitReportEntry(RLIMIT_SIGPENDING, "rlimit_sigpending", "Maximum number of pending signals", "signals");
	addResourceLimitReportEntry(RLIMIT_MSGQUEUE, "rlimit_msgqueue", "Maximum bytes in POSIX message queues", "bytes");
	addResourceLimitReportEntry(RLIMIT_NICE, "rlimit_nice",
		"Maximum nice priority allowed to raise to. Nice levels 19 .. -20 correspond to 0 .. 39 values of this resource limit", "");
	addResourceLimitReportEntry(RLIMIT_RTPRIO, "rlimit_rtprio", "Maximum realtime priority allowed for non-priviledged processes", "");
	addResourceLimitReportEntry(RLIMIT_RTTIME, "rlimit_rttime",
		"Maximum CPU time in \u00b5s that a process scheduled under a real-time scheduling policy may consume without making a blocking system call before being forcibly descheduled",
		"\u00b5s");
}

void RuntimeInfoEssentials::shutdown()
{
	// Also frees the texts that other components added.
	RuntimeInfo::shutdown();
}
