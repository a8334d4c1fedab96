#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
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
				char stamp[32];
				int const length = snprintf(
					stamp, sizeof(stamp), "%" PRId64 ".%09" PRId32 " ",
					entry->_timestamp._seconds, entry->_timestamp._nanoseconds);
				text.append(stamp, (size_t) length);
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
			// One line at a time, reused likewise.
			static std::string line;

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

			assert(_output != nullptr && "_output != nullptr");
			for (size_t i = 0; i < written; i++) {
				line.clear();
				appendLine(line, entries[i], withTime);
				_output->write(line.data(), (std::streamsize) line.size());
				_output->flush();
				entries[i]->_text.reset();
			}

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
