#include <algorithm>
#include <cassert>
#include <cerrno>
#include <ctime>

#include "InstrumentVerbose.hpp"
#include "lowlevel/FatalErrorHandler.hpp"

namespace Instrument {
	namespace Verbose {
		bool _verboseAddTask = false;
		bool _verboseBlocking = false;
		bool _verboseComputePlaceManagement = false;
		bool _verboseDependenciesAutomataMessages = false;
		bool _verboseDependenciesByAccess = false;
		bool _verboseDependenciesByAccessLinks = false;
		bool _verboseDependenciesByGroup = false;
		bool _verboseLeaderThread = false;
		bool _verboseReductions = false;
		bool _verboseTaskExecution = false;
		bool _verboseTaskStatus = false;
		bool _verboseTaskWait = false;
		bool _verboseThreadManagement = false;
		bool _verboseUserMutex = false;
		bool _verboseLoggingMessages = false;

		Area const _areas[15] = {
			{"addtask", &_verboseAddTask},
			{"blocking", &_verboseBlocking},
			{"computeplacemanagement", &_verboseComputePlaceManagement},
			{"dependenciesautomatamessages", &_verboseDependenciesAutomataMessages},
			{"dependenciesbyaccess", &_verboseDependenciesByAccess},
			{"dependenciesbyaccesslinks", &_verboseDependenciesByAccessLinks},
			{"dependenciesbygroup", &_verboseDependenciesByGroup},
			{"leaderthread", &_verboseLeaderThread},
			{"reductions", &_verboseReductions},
			{"taskexecution", &_verboseTaskExecution},
			{"taskstatus", &_verboseTaskStatus},
			{"taskwait", &_verboseTaskWait},
			{"threadmanagement", &_verboseThreadManagement},
			{"usermutex", &_verboseUserMutex},
			{"logmessages", &_verboseLoggingMessages},
		};

		ConfigVariable<bool> _useTimestamps("instrument.verbose.timestamps");
		ConfigVariable<bool> _dumpOnlyOnExit("instrument.verbose.dump_only_on_exit");

		std::ostream *_output = nullptr;

		ConcurrentUnorderedListSlotManager _concurrentUnorderedListSlotManager(4096, "Verbose instrumentation log");
		// Never deleted: threads may log while the process runs its exit-time
		// destructors.
		entry_list_t &_entries = *new entry_list_t(_concurrentUnorderedListSlotManager);
		entry_list_t &_freeEntries = *new entry_list_t(_concurrentUnorderedListSlotManager);
		Slot _concurrentUnorderedListExternSlot;

		std::atomic<int64_t> _collectionStart(INT64_MIN);
		std::atomic<size_t> _allocatedEntries(0);
		std::atomic<size_t> _writtenLines(0);

		LogText::int_type LogText::overflow(int_type c)
		{
			size_t const used = (size_t) (pptr() - pbase());
			_storage.resize(std::max<size_t>(2 * _storage.size(), 128));
			char *base = &_storage[0];
			setp(base, base + _storage.size());
			// pbump takes an int: a line is far shorter.
			pbump((int) used);
			if (!traits_type::eq_int_type(c, traits_type::eof())) {
				*pptr() = traits_type::to_char_type(c);
				pbump(1);
			}
			return traits_type::not_eof(c);
		}

		LogEntry::LogEntry(Slot const &queueSlot) :
			_timestamp{0, 0},
			_queueSlot(queueSlot),
			_text(),
			_contents(&_text)
		{
		}

		void LogEntry::appendLocation(InstrumentationContext const &context)
		{
			if (context._externalThreadName != nullptr) {
				_contents << "ExternalThread:" << context._externalThreadName;
				return;
			}
			assert(context._threadId != thread_id_t() && "context._threadId != thread_id_t()");
			_contents << "Thread:" << (thread_id_t::inner_type_t) context._threadId << " ComputePlace:";
			if (context._computePlaceId == compute_place_id_t())
				_contents << "unknown";
			else
				_contents << (compute_place_id_t::inner_type_t) context._computePlaceId;
		}

		namespace {
			inline void stampTime(LogEntry *logEntry)
			{
				assert(logEntry != nullptr && "logEntry != nullptr");
				if (!_useTimestamps)
					return;
				struct timespec now;
				if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
					FatalErrorHandler::handle(errno, " Retrieving the monotonic time");
				logEntry->_timestamp._seconds = (int64_t) now.tv_sec;
				logEntry->_timestamp._nanoseconds = (int32_t) now.tv_nsec;
			}
		}

		Slot slotOf(InstrumentationContext const &context)
		{
			if (context._externalThreadName != nullptr)
				return _concurrentUnorderedListExternSlot;
			// A worker between compute places has none: its lines go through
			// the shared slot rather than through slot -1, which is no slot
			// of the lists.
			Slot const slot = context._computePlaceId.getConcurrentUnorderedListSlot();
			return (slot == Slot()) ? _concurrentUnorderedListExternSlot : slot;
		}

		LogEntry *getLogEntry(InstrumentationContext const &context)
		{
			Slot const queueSlot = slotOf(context);
			LogEntry *currentEntry = nullptr;
			if (_freeEntries.pop(currentEntry, queueSlot)) {
				assert(currentEntry != nullptr && "currentEntry != nullptr");
				assert(currentEntry->_queueSlot == queueSlot && "currentEntry->_queueSlot == queueSlot");
				// The text was emptied when the entry was written.
				currentEntry->_contents.clear();
			} else {
				currentEntry = new LogEntry(queueSlot);
				_allocatedEntries.fetch_add(1, std::memory_order_relaxed);
			}
			stampTime(currentEntry);
			return currentEntry;
		}

		void addLogEntry(LogEntry *logEntry)
		{
			assert(logEntry != nullptr && "logEntry != nullptr");
			_entries.push(logEntry, logEntry->_queueSlot, [](LogEntry *entry) {
				if (!_useTimestamps)
					return;
				// An entry stamped before a collection that has already
				// passed this sub-queue would be written after later lines:
				// it takes the collection's start, which every line written so
				// far precedes.  Relaxed: the sub-queue lock that this runs
				// under orders it after the collection's store (see
				// _collectionStart).
				int64_t const collectionStart = _collectionStart.load(std::memory_order_relaxed);
				if (entry->_timestamp.nanoseconds() < collectionStart) {
					entry->_timestamp._seconds = collectionStart / 1000000000;
					entry->_timestamp._nanoseconds = (int32_t) (collectionStart % 1000000000);
				}
			});
		}
	}
}
