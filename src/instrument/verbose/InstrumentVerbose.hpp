#ifndef KORDO_INSTRUMENT_VERBOSE_VERBOSE_HPP
#define KORDO_INSTRUMENT_VERBOSE_VERBOSE_HPP

// The verbose log: every writing hook takes a log entry, writes its line
// into the entry's own text and queues it; the leader thread collects the
// queued entries about once a millisecond, writes them and puts them back
// into the free pool (InstrumentLeaderThread.cpp).
//
// Entries travel through two ConcurrentUnorderedLists over one slot
// manager: _entries (filled, waiting to be written) and _freeEntries
// (written, waiting for reuse).  Every compute place has a slot of its own
// (taken by createdCPU), and every thread that logs without one shares the
// external slot (taken by initialize).  An entry belongs to the slot it was
// made for and only ever returns to that slot's pool, so once a slot has
// enough entries logging allocates nothing.  An entry is always in exactly
// one place: being filled by one thread (from getLogEntry to addLogEntry,
// which needs no lock), queued in _entries, being written, or queued in
// _freeEntries.  Entries are allocated with the global allocator and live
// until the process ends.
//
// Areas: fifteen flags, all false until initialize sets them from
// instrument.verbose.areas, before any other runtime thread exists; read
// without synchronisation afterwards.  Hooks called before initialize log
// nothing.

#include <atomic>
#include <cassert>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include <InstrumentInstrumentationContext.hpp>
#include <InstrumentThreadInstrumentationContext.hpp>

#include "support/ConcurrentUnorderedList.hpp"
#include "support/config/ConfigVariable.hpp"

namespace Instrument {
	namespace Verbose {
		typedef ConcurrentUnorderedListSlotManager::Slot Slot;

		//! A reading of the monotonic clock.
		struct timestamp_t {
			int64_t _seconds;
			int32_t _nanoseconds;

			//! Nanoseconds since the clock's origin.
			inline int64_t nanoseconds() const
			{
				return _seconds * 1000000000 + _nanoseconds;
			}

			inline bool operator<(timestamp_t const &other) const
			{
				return _seconds < other._seconds
					|| (_seconds == other._seconds && _nanoseconds < other._nanoseconds);
			}
		};

		//! The text of one log entry: a stream buffer over storage that is
		//! kept when the text is emptied, so that a reused entry writes its
		//! next line without allocating (unless the line is longer than any
		//! it held before).
		class LogText : public std::streambuf {
			//! The put area spans all of it.
			std::string _storage;

		protected:
			int_type overflow(int_type c) override;

		public:
			//! The characters written since the last reset.
			inline std::string_view view() const
			{
				return std::string_view(pbase(), (size_t) (pptr() - pbase()));
			}

			//! Empties the text, keeping the storage.
			inline void reset()
			{
				setp(pbase(), epptr());
			}
		};

		//! One line of the log, without its time and its line end.
		struct LogEntry {
			//! When getLogEntry took the entry (left as it was when time
			//! stamps are off); raised to the collection's start for an
			//! entry queued after that collection passed its slot.
			timestamp_t _timestamp;

			//! The slot the entry belongs to, for good.
			Slot const _queueSlot;

			LogText _text;

			//! Writes into _text; the hooks write their lines here.
			std::ostream _contents;

			explicit LogEntry(Slot const &queueSlot);

			LogEntry(LogEntry const &) = delete;
			LogEntry &operator=(LogEntry const &) = delete;

			//! Writes the line's prefix: "ExternalThread:" and the name for a
			//! context with a name, else "Thread:", the thread and
			//! " ComputePlace:" with the compute place or "unknown".
			void appendLocation(InstrumentationContext const &context);
		};

		// The areas.
		extern bool _verboseAddTask;
		extern bool _verboseBlocking;
		extern bool _verboseComputePlaceManagement;
		extern bool _verboseDependenciesAutomataMessages;
		extern bool _verboseDependenciesByAccess;
		extern bool _verboseDependenciesByAccessLinks;
		extern bool _verboseDependenciesByGroup;
		extern bool _verboseLeaderThread;
		extern bool _verboseReductions;
		extern bool _verboseTaskExecution;
		extern bool _verboseTaskStatus;
		extern bool _verboseTaskWait;
		extern bool _verboseThreadManagement;
		extern bool _verboseUserMutex;
		extern bool _verboseLoggingMessages;

		//! An area's name as instrument.verbose.areas spells it (in lower
		//! case) and its flag.
		struct Area {
			char const *_name;
			bool *_flag;
		};

		//! The fifteen areas.
		extern Area const _areas[15];

		//! instrument.verbose.timestamps and instrument.verbose.dump_only_on_exit,
		//! read when the library is loaded.
		extern ConfigVariable<bool> _useTimestamps;
		extern ConfigVariable<bool> _dumpOnlyOnExit;

		//! Where the collection writes; null until initialize.
		extern std::ostream *_output;

		typedef ConcurrentUnorderedList<LogEntry *, 4096, 2> entry_list_t;

		extern ConcurrentUnorderedListSlotManager _concurrentUnorderedListSlotManager;
		//! Filled entries waiting to be written.
		extern entry_list_t &_entries;
		//! Written entries waiting for reuse, each at its own slot.
		extern entry_list_t &_freeEntries;
		//! The slot of every thread that logs without a compute place; no
		//! slot until initialize.
		extern Slot _concurrentUnorderedListExternSlot;

		//! Entries queued from here on whose time stamp is earlier get this
		//! one (nanoseconds of the monotonic clock): the start of the last
		//! collection, which has already written every line before it.
		//! Written by the collection before it visits any slot; read by
		//! addLogEntry under a sub-queue lock, which orders the two
		//! (relaxed).
		extern std::atomic<int64_t> _collectionStart;

		//! Entries allocated so far (they are never freed), and lines
		//! written so far: figures for tests and benchmarks.  Relaxed: only
		//! counts.
		extern std::atomic<size_t> _allocatedEntries;
		extern std::atomic<size_t> _writtenLines;

		//! An empty entry of the slot of context, time-stamped; never null.
		//! Any thread.
		LogEntry *getLogEntry(InstrumentationContext const &context);

		//! Queues a filled entry for writing.  Any thread.
		void addLogEntry(LogEntry *logEntry);

		//! The slot whose entries a line logged with context uses: the
		//! external slot for a context with a name or without a compute place.
		Slot slotOf(InstrumentationContext const &context);

		//! An entry for context with its prefix written, for the hook's text.
		inline LogEntry *beginLine(InstrumentationContext const &context)
		{
			LogEntry *logEntry = getLogEntry(context);
			logEntry->appendLocation(context);
			return logEntry;
		}

		//! When area is on, logs one line for context: its prefix, then what
		//! write(stream) writes (beginning with a space).
		template <typename Write>
		inline void logIf(bool area, InstrumentationContext const &context, Write &&write)
		{
			if (!area)
				return;
			LogEntry *logEntry = beginLine(context);
			assert(logEntry != nullptr && "logEntry != nullptr");
			write(logEntry->_contents);
			addLogEntry(logEntry);
		}

		//! logIf for the calling thread's current context, which is only
		//! looked up when the area is on.
		template <typename Write>
		inline void logCurrentIf(bool area, Write &&write)
		{
			if (!area)
				return;
			logIf(true, ThreadInstrumentationContext::getCurrent(), write);
		}

		//! Sets the area flags from the values of instrument.verbose.areas:
		//! first "all" and the plain area names (in any case), then the
		//! exclusions ("!" and a name), so that an exclusion always wins.  A
		//! value that is neither draws a warning and is otherwise ignored.
		void applyAreas(std::vector<std::string> const &values);

		//! The stream the log goes to for instrument.verbose.output_file:
		//! the process's own standard error or output for "/dev/stderr" and
		//! "/dev/stdout", else the file, truncated.  A file that cannot be
		//! opened draws a warning naming it, and the log goes to standard
		//! error instead.
		std::ostream *openOutput(std::string const &path);

		//! Takes every queued entry and writes it, sorted by time when time
		//! stamps are on: the leader thread's periodic collection, and with
		//! finalFlush the last one at shutdown, which writes everything,
		//! also when only the exit should write.  One at a time.
		void collect(bool finalFlush);
	}
}

#endif // KORDO_INSTRUMENT_VERBOSE_VERBOSE_HPP
