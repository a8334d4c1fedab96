#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstring>

#include <pthread.h>
#include <unistd.h>

#include <InstrumentAddTask.hpp>
#include <InstrumentFPGAEvents.hpp>
#include <InstrumentInitAndShutdown.hpp>
#include <InstrumentMainThread.hpp>
#include <InstrumentPthread.hpp>
#include <InstrumentWorkerThread.hpp>

#include "InstrumentLumo.hpp"
#include "executors/threads/CPUManager.hpp"
#include "hardware/places/CPU.hpp"
#include "instrument/support/InstrumentThreadLocalSupport.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "lowlevel/SpinWait.hpp"
#include "support/config/ConfigVariable.hpp"
#include "tasks/TaskInfoManager.hpp"

namespace Instrument {
	//! "instrument.lumo.level": read here, once, while the library loads.
	ConfigVariable<unsigned int> _level("instrument.lumo.level");

	// After _level in this file, so initialised from it.
	unsigned int Lumo::_configuredLevel = _level.getValue();

	__thread lumo_thread_state_t _lumoThreadState __attribute__((tls_model("initial-exec"))) = lumo_thread_unknown;

	namespace {
		// The process's trace and the threads that start or end a stream of
		// their own while other threads run (pthreadBegin and pthreadEnd,
		// the FPGA instrumentation threads, threads given a stream at their
		// first event).
		//
		// liblumo refuses a thread that starts or ends its stream before
		// the process started or after it ended.  A thread that starts or
		// ends its stream first counts itself in _threadsInFlight and then
		// checks _processTraced; mainThreadEnd first clears _processTraced
		// and then waits until _threadsInFlight is 0 before it ends the
		// process.  Both sides use sequentially consistent operations, so
		// either the thread sees the flag cleared and leaves liblumo alone,
		// or mainThreadEnd sees the thread counted and waits for it: never
		// a thread inside liblumo's thread calls while the process ends.
		// The wait lasts one thread's start or end of its files.

		//! Set by mainThreadBegin once the process and the main thread's
		//! stream are ready; cleared by mainThreadEnd.
		std::atomic<bool> _processTraced(false);

		//! Threads between their count and the end of their liblumo call.
		std::atomic<int> _threadsInFlight(0);

		//! Ends the stream of a thread that got one at its first event,
		//! when the thread exits; created by mainThreadBegin.
		pthread_key_t _adoptedThreadKey;

		//! Counts the calling thread in flight for the scope; true when the
		//! process is traced, so that liblumo's thread calls may proceed.
		class InFlight {
			bool _traced;

		public:
			InFlight()
			{
				_threadsInFlight.fetch_add(1, std::memory_order_seq_cst);
				_traced = _processTraced.load(std::memory_order_seq_cst);
			}

			~InFlight()
			{
				// Release: the thread's liblumo calls happen before
				// mainThreadEnd's wait sees the count drop.
				_threadsInFlight.fetch_sub(1, std::memory_order_release);
			}

			InFlight(InFlight const &) = delete;
			InFlight &operator=(InFlight const &) = delete;

			bool traced() const
			{
				return _traced;
			}
		};

		//! Ends the calling thread's stream, if the process is still
		//! traced; the thread drops its events from here on either way.
		void endThreadStream()
		{
			if (_lumoThreadState != lumo_thread_traced)
				return;
			InFlight inFlight;
			if (inFlight.traced())
				Lumo::threadEnd();
			_lumoThreadState = lumo_thread_untraced;
		}

		//! The destructor of the adopted threads' key.
		void endAdoptedThread(void *)
		{
			endThreadStream();
		}

		void workerStatusChanged(worker_status_t status, void (*emit)())
		{
			// The status is only ever reported at level 2 and above.
			if (2 > Lumo::_configuredLevel)
				return;
			ThreadLocalData &data = getThreadLocalData();
			if (data._workerStatus == status)
				return;
			data._workerStatus = status;
			emit();
		}
	}

	void Lumo::checkVersion()
	{
		lumo_version_check_str(LUMO_LIB_VERSION);
	}

	void Lumo::procInit()
	{
		// At most 64 characters, always terminated.
		char hostname[65];
		if (gethostname(hostname, sizeof(hostname) - 1) != 0)
			FatalErrorHandler::fail("Could not get hostname while initializing instrumentation");
		hostname[sizeof(hostname) - 1] = '\0';

		const pid_t pid = getpid();
		char loom[LUMO_MAX_HOSTNAME];
		snprintf(loom, sizeof(loom), "%s.%d", hostname, (int) pid);
		lumo_proc_init(1, loom, (int) pid);
	}

	void Lumo::threadInit()
	{
		lumo_thread_init(gettid());
		lumo_thread_require("kordo", "1.1.0");
		_lumoThreadState = lumo_thread_traced;
	}

	void Lumo::genBursts()
	{
		for (int i = 0; i < 100; i++)
			burst();
	}

	void Lumo::threadEnd()
	{
		threadEndEvent();
		lumo_flush();
		lumo_thread_free();
		_lumoThreadState = lumo_thread_untraced;
	}

	void Lumo::procFini()
	{
		lumo_proc_fini();
	}

	void Lumo::addCPU(int index, int systemId)
	{
		lumo_add_cpu(index, systemId);
	}

	void Lumo::typeCreate(uint32_t typeId, char const *label)
	{
		if (_configuredLevel == 0 || !hasStream())
			return;
		LumoJumboEvent event;
		event.addScalarPayload<uint32_t>(typeId);
		event.addString(label);
		event.emit("6Yc");
	}

	uint32_t Lumo::declareType(TaskInfoData &data, bool wait)
	{
		return data.getInstrumentationId().declareOnce(
			[&](uint32_t id) { typeCreate(id, data.getTaskTypeLabel().c_str()); }, wait);
	}

	bool Lumo::adoptThread()
	{
		if (_lumoThreadState != lumo_thread_unknown)
			return _lumoThreadState == lumo_thread_traced;

		InFlight inFlight;
		if (!inFlight.traced())
			return false;
		// A stream the program itself started on this thread: share it,
		// and leave its end to the program.
		if (lumo_thread_isready()) {
			_lumoThreadState = lumo_thread_traced;
			return true;
		}
		threadInit();
		// Set before the first event, so that the stream ends also if the
		// thread exits right after it.
		pthread_setspecific(_adoptedThreadKey, (void *) &_adoptedThreadKey);
		threadExecute((int32_t) -1, (int32_t) -1, (uint64_t) 0);
		return true;
	}

	bool Lumo::isProcessTraced()
	{
		return _processTraced.load(std::memory_order_seq_cst);
	}

	template <>
	void mainThreadBegin<Backend>()
	{
		Lumo::checkVersion();
		Lumo::procInit();
		Lumo::threadInit();
		Lumo::threadExecute((int32_t) -1, (int32_t) -1, (uint64_t) 0);
		Lumo::genBursts();
		Lumo::threadTypeBegin('M');

		const int rc = pthread_key_create(&_adoptedThreadKey, endAdoptedThread);
		FatalErrorHandler::handle(rc, " when creating the key of the traced threads");
		_processTraced.store(true, std::memory_order_seq_cst);
	}

	template <>
	void mainThreadEnd<Backend>()
	{
		Lumo::threadTypeEnd('M');
		if (_lumoThreadState == lumo_thread_traced)
			Lumo::threadEnd();

		// See _threadsInFlight.
		_processTraced.store(false, std::memory_order_seq_cst);
		while (_threadsInFlight.load(std::memory_order_seq_cst) != 0)
			spinWait();
		spinWaitRelease();
		Lumo::procFini();
	}

	template <>
	void addCPUs<Backend>()
	{
		if (!Lumo::hasStream())
			return;
		const std::vector<CPU *> &cpus = CPUManager::getCPUListReference();
		for (size_t i = 0; i < cpus.size(); i++)
			Lumo::addCPU((int) i, (int) cpus[i]->getSystemCPUId());
	}

	template <>
	void preinitFinished<Backend>()
	{
		// A type that another thread is declaring (its first task is being
		// created) is left to that thread: this one holds the registry's
		// lock and must not wait.
		TaskInfoManager::processAllTaskInfos([](kordo_task_info_t *, TaskInfoData &data) {
			Lumo::declareType(data, false);
		});
	}

	template <>
	void registeredNewSpawnedTaskType<Backend>(kordo_task_info_t *taskInfo)
	{
		assert(taskInfo != nullptr && "taskInfo != nullptr");
		assert(taskInfo->task_type_data != nullptr && "taskInfo->task_type_data != nullptr");
		Lumo::declareType(*static_cast<TaskInfoData *>(taskInfo->task_type_data), true);
	}

	template <>
	void pthreadBegin<Backend>(pid_t creatorTid, int32_t cpu, void *arg)
	{
		InFlight inFlight;
		if (!inFlight.traced())
			return;
		Lumo::threadInit();
		Lumo::threadExecute(cpu, (int32_t) creatorTid, Lumo::threadTag(arg));
	}

	template <>
	void pthreadEnd<Backend>()
	{
		endThreadStream();
	}

	template <>
	void workerProgressing<Backend>()
	{
		workerStatusChanged(progressing_worker_status, [] { Lumo::workerProgressing(); });
	}

	template <>
	void workerResting<Backend>()
	{
		workerStatusChanged(resting_worker_status, [] { Lumo::workerResting(); });
	}

	template <>
	void workerAbsorbing<Backend>()
	{
		workerStatusChanged(absorbing_worker_status, [] { Lumo::workerAbsorbing(); });
	}

	template <>
	uint64_t getCPUTimeForFPGA<Backend>()
	{
		return lumo_clock_now();
	}

	template <>
	void startFPGAInstrumentation<Backend>()
	{
		if (Lumo::hasStream())
			lumo_thread_require("mirtu", "1.0.0");
	}

	template <>
	void startFPGAInstrumentationNewThread<Backend>()
	{
		InFlight inFlight;
		if (!inFlight.traced() || _lumoThreadState != lumo_thread_unknown)
			return;
		lumo_thread_init(gettid());
		lumo_thread_require("mirtu", "1.0.0");
		_lumoThreadState = lumo_thread_traced;
		Lumo::threadExecute((int32_t) -1, (int32_t) -1, (uint64_t) 0);
	}

	template <>
	void stopFPGAInstrumentation<Backend>()
	{
		endThreadStream();
	}

	namespace {
		//! "Xse" at clock: value, event id, event type.
		void emitFPGAEventAt(uint64_t clock, uint64_t value, uint32_t eventId, uint32_t eventType)
		{
			if (Lumo::_configuredLevel == 0 || !Lumo::hasStream())
				return;
			lumo_ev ev;
			memset(&ev, 0, sizeof(ev));
			lumo_ev_set_clock(&ev, clock);
			lumo_ev_set_mcv(&ev, "Xse");
			lumo_payload_add(&ev, (uint8_t const *) &value, (int) sizeof(value));
			lumo_payload_add(&ev, (uint8_t const *) &eventId, (int) sizeof(eventId));
			lumo_payload_add(&ev, (uint8_t const *) &eventType, (int) sizeof(eventType));
			lumo_ev_emit(&ev);
		}
	}

	//! utime is a device time already converted to the trace clock: it may
	//! be earlier than the events before it in the stream.
	template <>
	void emitFPGAEvent<Backend>(uint64_t value, uint32_t eventId, uint32_t eventType, uint64_t utime)
	{
		emitFPGAEventAt(utime, value, eventId, eventType);
	}

	template <>
	void emitReverseOffloadingEvent<Backend>(uint64_t value, uint32_t eventType)
	{
		emitFPGAEventAt(lumo_clock_now(), value, 6660, eventType);
	}
}
