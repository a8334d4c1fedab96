#ifndef KORDO_INSTRUMENT_LUMO_LUMO_HPP
#define KORDO_INSTRUMENT_LUMO_LUMO_HPP

// The trace back-end's emitters: every runtime event reaches liblumo through
// Lumo::emitGeneric (or the jumbo builder), which tests the event's level
// first, so an event the configured level leaves out costs one comparison.
//
// Streams.  Each thread writes its own stream (liblumo keeps one per thread
// and takes no lock).  The main thread gets its stream in mainThreadBegin,
// every thread the runtime starts in pthreadBegin, an FPGA instrumentation
// thread in startFPGAInstrumentationNewThread.  Any other thread that emits
// (a program's own thread that spawns a function, unblocks a task or
// fulfils an event, all callable from any thread) gets one at its first
// event, "OHx" (-1, -1, 0), and ends it ("OHe", flush, end) when it exits.
// Between the process's end (mainThreadEnd) and its start nothing is
// written: liblumo would refuse a thread then.
//
// Payload values are written as they are in memory: the trace format is
// little-endian, as both targets are.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <lumo.h>

#include "kordo/task-info-registration.h"
#include "tasks/TaskInfoData.hpp"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "trace payloads are little-endian fields copied from memory");

namespace Instrument {
	//! Where the calling thread stands with its stream.  In static TLS (as
	//! liblumo's own thread record), so that the test on every event needs
	//! no TLS lookup call.  Only its own thread touches it.
	enum lumo_thread_state_t : uint8_t {
		//! Not tried yet: the first event tries to give the thread a stream.
		lumo_thread_unknown = 0,
		//! The thread has a stream (its own, or the program's).
		lumo_thread_traced = 1,
		//! The thread's stream ended, or it cannot have one: drop events.
		lumo_thread_untraced = 2
	};

	extern __thread lumo_thread_state_t _lumoThreadState __attribute__((tls_model("initial-exec")));

	//! Builds one jumbo event on the emitter's stack: the fields one after
	//! the other in a 1024-byte buffer, then the event.
	class LumoJumboEvent {
	public:
		static constexpr size_t _jumboBufferSize = 1024;

	private:
		uint8_t _buffer[_jumboBufferSize];
		size_t _currentOffset;
		size_t _sizeLeft;

	public:
		LumoJumboEvent() :
			_currentOffset(0),
			_sizeLeft(_jumboBufferSize)
		{
		}

		template <typename T>
		void addScalarPayload(T value)
		{
			assert(_sizeLeft >= sizeof(T) && "_sizeLeft >= sizeof(T)");
			memcpy(&_buffer[_currentOffset], &value, sizeof(T));
			_currentOffset += sizeof(T);
			_sizeLeft -= sizeof(T);
		}

		//! The text and its terminator, the text cut to what fits (never
		//! the terminator); a null text is the empty one.
		void addString(char const *text)
		{
			assert(_sizeLeft >= 1 && "_sizeLeft >= 1");
			if (text == nullptr)
				text = "";
			size_t length = strnlen(text, _sizeLeft - 1);
			memcpy(&_buffer[_currentOffset], text, length);
			_buffer[_currentOffset + length] = '\0';
			_currentOffset += length + 1;
			_sizeLeft -= length + 1;
		}

		//! Stamps the clock and emits the fields added so far under code.
		//! The calling thread must have a stream.
		void emit(char const *code)
		{
			lumo_ev ev;
			memset(&ev, 0, sizeof(ev));
			lumo_ev_set_clock(&ev, lumo_clock_now());
			lumo_ev_set_mcv(&ev, code);
			lumo_ev_jumbo_emit(&ev, _buffer, (uint32_t) (_jumboBufferSize - _sizeLeft));
		}
	};

// An emitter that writes code at level, with the payload values it is given.
#define ALIAS_TRACEPOINT(level, name, code) \
	template <typename... TS> \
	static inline void name(TS... values) \
	{ \
		emitGeneric(level, code, values...); \
	}

// The same, but only on a thread whose stream is ready: the runtime's
// allocator runs on every thread and at every time, also where no stream
// is (before the process's start, on a thread with none yet or any more).
#define ALIAS_TRACEPOINT_MAYBE(level, name, code) \
	static inline void name() \
	{ \
		if (level <= _configuredLevel && lumo_thread_isready()) \
			emitNow(code); \
	}

	//! The emitters, one per event code, and the start-up helpers.
	class Lumo {
	public:
		//! "instrument.lumo.level", read once when the library loads
		//! (Instrument::_level); 0 until then, which writes nothing.
		static unsigned int _configuredLevel;

		//! Whether the calling thread may emit: it has a stream, or it got
		//! one now.  Cheap when the thread has one.
		static inline bool hasStream()
		{
			if (__builtin_expect(_lumoThreadState == lumo_thread_traced, 1))
				return true;
			return adoptThread();
		}

		//! Emits code with the values as its payload, each with its own
		//! width, in argument order; nothing when level is above the
		//! configured one.
		template <typename... TS>
		static inline void emitGeneric(unsigned int level, char const *code, TS... values)
		{
			if (level > _configuredLevel)
				return;
			if (!hasStream())
				return;
			emitNow(code, values...);
		}

		//! Emits at once: the caller checked the level and the stream.
		template <typename... TS>
		static inline void emitNow(char const *code, TS... values)
		{
			lumo_ev ev;
			memset(&ev, 0, sizeof(ev));
			lumo_ev_set_clock(&ev, lumo_clock_now());
			lumo_ev_set_mcv(&ev, code);
			addPayload(&ev, values...);
			lumo_ev_emit(&ev);
		}

		static inline void addPayload(lumo_ev *)
		{
		}

		template <typename T, typename... TS>
		static inline void addPayload(lumo_ev *ev, T value, TS... values)
		{
			static_assert(sizeof(T) == 4 || sizeof(T) == 8, "payload fields are 32 or 64 bits wide");
			lumo_payload_add(ev, (uint8_t const *) &value, (int) sizeof(T));
			addPayload(ev, values...);
		}

		//! The tag that pairs a created thread ("OHx") with its creator's
		//! "OHC": the thread object's address, widened with sign extension
		//! so that both targets widen a 32-bit address alike.
		static inline uint64_t threadTag(void const *object)
		{
			return (uint64_t) (int64_t) (intptr_t) object;
		}

		// Threads and CPUs (model "O").
		ALIAS_TRACEPOINT(1, threadExecute, "OHx")
		ALIAS_TRACEPOINT(1, threadEndEvent, "OHe")
		ALIAS_TRACEPOINT(1, threadCreate, "OHC")
		ALIAS_TRACEPOINT(1, threadPause, "OHp")
		ALIAS_TRACEPOINT(1, threadResume, "OHr")
		ALIAS_TRACEPOINT(1, threadCool, "OHc")
		ALIAS_TRACEPOINT(1, affinityRemote, "OAr")
		ALIAS_TRACEPOINT(1, burst, "OB.")
		ALIAS_TRACEPOINT(1, unorderedEnter, "OU[")
		ALIAS_TRACEPOINT(1, unorderedExit, "OU]")

		// Worker threads.
		ALIAS_TRACEPOINT(2, workerLoopEnter, "6W[")
		ALIAS_TRACEPOINT(2, workerLoopExit, "6W]")
		ALIAS_TRACEPOINT(2, handleTaskEnter, "6Wt")
		ALIAS_TRACEPOINT(2, handleTaskExit, "6WT")
		ALIAS_TRACEPOINT(2, switchToEnter, "6Ww")
		ALIAS_TRACEPOINT(2, switchToExit, "6WW")
		ALIAS_TRACEPOINT(2, suspendEnter, "6Ws")
		ALIAS_TRACEPOINT(2, suspendExit, "6WS")
		ALIAS_TRACEPOINT(2, resumeEnter, "6Wr")
		ALIAS_TRACEPOINT(2, resumeExit, "6WR")
		ALIAS_TRACEPOINT(2, spongeModeEnter, "6Wg")
		ALIAS_TRACEPOINT(2, spongeModeExit, "6WG")
		ALIAS_TRACEPOINT(2, threadSignal, "6W*")
		ALIAS_TRACEPOINT(2, workerProgressing, "6Pp")
		ALIAS_TRACEPOINT(2, workerResting, "6Pr")
		ALIAS_TRACEPOINT(2, workerAbsorbing, "6Pa")

		// Scheduler.
		ALIAS_TRACEPOINT(3, processReadyEnter, "6Sp")
		ALIAS_TRACEPOINT(3, processReadyExit, "6SP")
		ALIAS_TRACEPOINT(2, schedulerServerEnter, "6S[")
		ALIAS_TRACEPOINT(2, schedulerServerExit, "6S]")
		ALIAS_TRACEPOINT(2, schedulerReceiveTask, "6Sr")
		ALIAS_TRACEPOINT(2, schedulerAssignTask, "6Ss")
		ALIAS_TRACEPOINT(2, schedulerSelfAssignTask, "6S@")
		ALIAS_TRACEPOINT(3, addReadyEnter, "6Sa")
		ALIAS_TRACEPOINT(3, addReadyExit, "6SA")

		// Tasks.
		ALIAS_TRACEPOINT(2, submitEnter, "6U[")
		ALIAS_TRACEPOINT(2, submitExit, "6U]")
		ALIAS_TRACEPOINT(2, spawnFunctionEnter, "6F[")
		ALIAS_TRACEPOINT(2, spawnFunctionExit, "6F]")
		ALIAS_TRACEPOINT(2, createTaskEnter, "6C[")
		ALIAS_TRACEPOINT(2, createTaskExit, "6C]")
		ALIAS_TRACEPOINT(1, taskCreate, "6Tc")
		ALIAS_TRACEPOINT(1, taskExecute, "6Tx")
		ALIAS_TRACEPOINT(1, taskEnd, "6Te")
		ALIAS_TRACEPOINT(1, taskPause, "6Tp")
		ALIAS_TRACEPOINT(1, taskResume, "6Tr")
		ALIAS_TRACEPOINT(2, taskBodyEnter, "6t[")
		ALIAS_TRACEPOINT(2, taskBodyExit, "6t]")
		ALIAS_TRACEPOINT(2, blockEnter, "6Bb")
		ALIAS_TRACEPOINT(2, blockExit, "6BB")
		ALIAS_TRACEPOINT(2, unblockEnter, "6Bu")
		ALIAS_TRACEPOINT(2, unblockExit, "6BU")
		ALIAS_TRACEPOINT(2, taskWaitEnter, "6Bw")
		ALIAS_TRACEPOINT(2, taskWaitExit, "6BW")
		ALIAS_TRACEPOINT(2, waitForEnter, "6Bf")
		ALIAS_TRACEPOINT(2, waitForExit, "6BF")

		// Dependencies and the allocator.
		ALIAS_TRACEPOINT(2, registerAccessesEnter, "6Dr")
		ALIAS_TRACEPOINT(2, registerAccessesExit, "6DR")
		ALIAS_TRACEPOINT(2, unregisterAccessesEnter, "6Du")
		ALIAS_TRACEPOINT(2, unregisterAccessesExit, "6DU")
		ALIAS_TRACEPOINT_MAYBE(3, memoryAllocEnter, "6Ma")
		ALIAS_TRACEPOINT_MAYBE(3, memoryAllocExit, "6MA")
		ALIAS_TRACEPOINT_MAYBE(3, memoryFreeEnter, "6Mf")
		ALIAS_TRACEPOINT_MAYBE(3, memoryFreeExit, "6MF")

		//! "6H" and the kind in lower case: the thread begins being of that
		//! kind ('M' main, 'W' worker, 'L' leader).
		static inline void threadTypeBegin(char kind)
		{
			char const code[4] = {'6', 'H', (char) (kind - 'A' + 'a'), '\0'};
			emitGeneric(1, code);
		}

		//! "6H" and the kind in upper case: the thread stops being of it.
		static inline void threadTypeEnd(char kind)
		{
			char const code[4] = {'6', 'H', kind, '\0'};
			emitGeneric(1, code);
		}

		//! lumo_version_check_str with the version this runtime was built
		//! against; ends the process when the loaded library differs.
		static void checkVersion();

		//! The process's loom is "<host name>.<pid>", application id 1.
		static void procInit();

		//! Gives the calling thread its stream and requires "kordo" 1.1.0.
		static void threadInit();

		//! The 100 "OB." of the main thread's start.
		static void genBursts();

		//! "OHe", then flush and end the calling thread's stream.
		static void threadEnd();

		static void procFini();

		//! Declares a CPU in the calling thread's metadata.
		static void addCPU(int index, int systemId);

		//! "6Yc" with the type id and the label (cut to 1019 characters);
		//! at every level but 0.
		static void typeCreate(uint32_t typeId, char const *label);

		//! The trace id of taskInfo's type, declaring the type if nobody
		//! did yet (see TasktypeInstrument); 0 for a record the registry
		//! does not know.
		static inline uint32_t getTaskTypeId(kordo_task_info_t const *taskInfo)
		{
			assert(taskInfo != nullptr && "taskInfo != nullptr");
			TaskInfoData *data = static_cast<TaskInfoData *>(taskInfo->task_type_data);
			if (data == nullptr)
				return 0;
			const uint32_t id = data->getInstrumentationId().getTaskTypeId();
			if (__builtin_expect(id != 0 && id != TasktypeInstrument::_declaring, 1))
				return id;
			return declareType(*data, true);
		}

		//! Declares the type of data unless it is declared; with wait,
		//! returns its id once declared, by whichever thread.
		static uint32_t declareType(TaskInfoData &data, bool wait);

		//! Gives the calling thread, which has none, a stream if the process
		//! is traced: see the comment at the top.  False when the thread
		//! cannot have one.
		static bool adoptThread();

		//! Whether the process is between its start and its end.
		static bool isProcessTraced();
	};

#undef ALIAS_TRACEPOINT
#undef ALIAS_TRACEPOINT_MAYBE
}

#endif // KORDO_INSTRUMENT_LUMO_LUMO_HPP
