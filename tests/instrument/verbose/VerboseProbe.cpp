// Helper program of the verbose back-end's process tests: the back-end reads
// its options once per process, so each case is a run of its own.
//
//   verbose-probe areas   initialize, then print "area=<name>" for every
//                         area that is on
//   verbose-probe log     write a line of its own to standard error,
//                         initialize, log one line, write a second line of
//                         its own, shut down (the final flush), write a third
//   verbose-probe ids     print the first identifier of every kind, before
//                         anything else hands one out

#include <cstdio>
#include <cstring>

#include <InstrumentAddTask.hpp>
#include <InstrumentDependenciesByAccessLinks.hpp>
#include <InstrumentInitAndShutdown.hpp>
#include <InstrumentTaskExecution.hpp>
#include <InstrumentThreadInstrumentationContext.hpp>
#include <InstrumentThreadManagement.hpp>
#include <InstrumentVerbose.hpp>

#include "dependencies/linear-regions/DataAccessRegion.hpp"
#include "lowlevel/threads/ExternalThreadGroup.hpp"

using namespace Instrument;

int main(int argc, char **argv)
{
	if (argc != 2)
		return 2;
	if (std::strcmp(argv[1], "ids") == 0) {
		InstrumentationContext const context;
		external_thread_id_t external;
		precreatedExternalThread(external);
		thread_id_t thread;
		enterThreadCreation(thread, compute_place_id_t());
		task_id_t const task = enterCreateTask(nullptr, nullptr, 0, false, context);
		DataAccessRegion const region((void *) 64, 8);
		data_access_id_t const access = createdDataAccess(nullptr, READ_ACCESS_TYPE, false, region, false, false, false,
			Instrument::regular_access_type, task_id_t(), context);
		std::printf("task=%ld access=%ld thread=%u external-thread=%u\n",
			(long) task, (long) access, (unsigned) thread, (unsigned) external);
		return 0;
	}

	ExternalThreadGroup::initialize();
	if (std::strcmp(argv[1], "areas") == 0) {
		Instrument::initialize();
		for (Verbose::Area const &area : Verbose::_areas) {
			if (*area._flag)
				std::printf("area=%s\n", area._name);
		}
		return 0;
	}
	if (std::strcmp(argv[1], "log") == 0) {
		std::fputs("program line 1\n", stderr);
		Instrument::initialize();
		Verbose::_verboseTaskExecution = true;
		startTask(task_id_t(42), ThreadInstrumentationContext::getCurrent());
		std::fputs("program line 2\n", stderr);
		Instrument::shutdown();
		std::fputs("program line 3\n", stderr);
		return 0;
	}
	return 2;
}
