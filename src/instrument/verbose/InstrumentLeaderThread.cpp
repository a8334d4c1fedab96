#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include <InstrumentLeaderThread.hpp>
#include <InstrumentThreadInstrumentationContext.hpp>

#include "InstrumentVerbose.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "lowlevel/SpinLock.hpp"
#include "system/LeaderThread.hpp"

namespace Instrument {
	using namespace Verbose;

	namespace {
		int64_t monotonicNanoseconds()
		{
			struct timespec now;
			if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
				FatalErrorHandler::handle(errno, " Retrieving the monotonic time");
			return (int64_t) now.tv_sec * 1000000000 + now.tv_nsec;
		}

		//! Appends the entry's line, with its time when time stamps are on,
		//! and the line end.
		void appendLine(std::string &text, LogEntry const *entry, bool withTime)
		{
			if (withTime) {
				// By hand: the collector writes every line of the run, and
				// formatting was most of its time per line.
				char stamp[32];
				char *end = stamp + sizeof(stamp);
				char *at = end;
				*--at = ' ';
				uint32_t nanoseconds = (uint32_t) entry->_timestamp._nanoseconds;
				for (int digit = 0; digit < 9; digit++) {
					*--at = (char) ('0' + nanoseconds % 10);
					nanoseconds /= 10;
				}
				*--at = '.';
				uint64_t seconds = (uint64_t) entry->_timestamp._seconds;
				do {
					*--at = (char) ('0' + seconds % 10);
					seconds /= 10;
				} while (seconds != 0);
				text.append(at, (size_t) (end - at));
			}
			text.append(entry->_text.view());
			text.push_back('\n');
		}
	}

	namespace Verbose {
		void collect(bool finalFlush)
		{
			// Serialises the leader thread's collections with the final one.
			static SpinLock lock;
			// The entries taken and not written yet, in collection order;
			// reused, so that collecting allocates nothing once it is large
			// enough.  Entries stamped at or after a collection's start wait
			// here for the next one (see _collectionStart).
			static std::vector<LogEntry *> entries;
			// The batch's text, reused likewise.
			static std::string text;

			std::lock_guard<SpinLock> guard(lock);

			if (_verboseLeaderThread) {
				logIf(true, ThreadInstrumentationContext::getCurrent(), [](std::ostream &os) {
					os << " --- LeaderThreadSpin";
				});
			}

			if (!finalFlush && _dumpOnlyOnExit && !LeaderThread::isExiting())
				return;

			bool const withTime = _useTimestamps;
			int64_t start = 0;
			if (withTime) {
				// Taken after the line above, so that it is part of this batch.
				start = monotonicNanoseconds();
				// Relaxed: the sub-queue locks that the visit below takes
				// order it before every push that comes after the visit.
				_collectionStart.store(start, std::memory_order_relaxed);
			}

			_entries.consume_all([&](LogEntry *entry, Slot const &) {
				entries.push_back(entry);
			});

			size_t written = entries.size();
			if (withTime) {
				std::sort(entries.begin(), entries.end(), [](LogEntry const *a, LogEntry const *b) {
					return a->_timestamp < b->_timestamp;
				});
				// An entry of this collection stamped after its start may
				// have a predecessor that is still being filled: it waits for
				// the next collection, which writes only entries older than
				// its own start and so every one older than them.
				if (!finalFlush) {
					written = (size_t) (std::lower_bound(
						entries.begin(), entries.end(), start,
						[](LogEntry const *entry, int64_t value) {
							return entry->_timestamp.nanoseconds() < value;
						}) - entries.begin());
				}
			}

			// The batch goes out in one write and one flush: a flush per line
			// costs a system call per line, and a writer slower than the
			// threads that log lets the entries pile up and the producers
			// allocate new ones.
			assert(_output != nullptr && "_output != nullptr");
			text.clear();
			for (size_t i = 0; i < written; i++) {
				appendLine(text, entries[i], withTime);
				entries[i]->_text.reset();
			}
			if (written > 0) {
				_output->write(text.data(), (std::streamsize) text.size());
				_output->flush();
			}
			_writtenLines.fetch_add(written, std::memory_order_relaxed);

			for (size_t i = 0; i < written; i++)
				_freeEntries.push(entries[i], entries[i]->_queueSlot);
			entries.erase(entries.begin(), entries.begin() + (std::ptrdiff_t) written);
		}
	}

	template <>
	void leaderThreadSpin<Backend>()
	{
		collect(false);
	}
}
