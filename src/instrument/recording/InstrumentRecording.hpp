#ifndef KORDO_INSTRUMENT_RECORDING_RECORDING_HPP
#define KORDO_INSTRUMENT_RECORDING_RECORDING_HPP

// The recording back-end, for tests only: every hook appends one event (its
// name, the arguments worth checking as text, and the context it was given)
// to a list private to the calling thread, which a test reads and clears.
// The hooks record through Backend::defaultHook (InstrumentBackend.hpp), so
// the list of hooks and their arguments is the interface's own.
//
// Concurrency: the lists are thread-local, so hooks on different threads
// never share one; the only shared state is the identifier counter, an
// atomic.  A hook may run during an allocation of the runtime allocator, so
// the lists grow through the global allocator, never through the runtime's.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <InstrumentInstrumentationContext.hpp>

#include "instrument/api/InstrumentAccessObjectType.hpp"
#include "instrument/api/InstrumentTaskBlockingReason.hpp"
#include "instrument/api/InstrumentRuntimeTypes.hpp"

namespace Instrument {
	inline std::ostream &operator<<(std::ostream &os, task_blocking_reason_t reason)
	{
		switch (reason) {
			case in_taskwait_blocking_reason:
				return os << "in_taskwait_blocking_reason";
			case in_mutex_blocking_reason:
				return os << "in_mutex_blocking_reason";
			case user_requested_blocking_reason:
				return os << "user_requested_blocking_reason";
		}
		return os << "blocking_reason(" << (int) reason << ")";
	}

	inline std::ostream &operator<<(std::ostream &os, access_object_type_t type)
	{
		switch (type) {
			case regular_access_type:
				return os << "regular_access_type";
			case entry_fragment_type:
				return os << "entry_fragment_type";
			case taskwait_type:
				return os << "taskwait_type";
			case top_level_sink_type:
				return os << "top_level_sink_type";
		}
		return os << "access_object_type(" << (int) type << ")";
	}

	namespace Recording {
		//! One hook call.
		struct Event {
			//! The hook's name.
			std::string name;
			//! The recorded arguments, each printed and separated by ", ".
			std::string arguments;
			//! Whether the hook took a context, and which.
			bool hasContext = false;
			InstrumentationContext context;

			//! Compares what a test writes down: name and arguments.
			bool operator==(Event const &other) const
			{
				return name == other.name && arguments == other.arguments;
			}
		};

		inline std::ostream &operator<<(std::ostream &os, Event const &event)
		{
			return os << event.name << "(" << event.arguments << ")";
		}

		namespace Detail {
			// Hooks can run while the thread is being torn down, after its
			// list was destroyed (a thread-local destructor that frees
			// through the runtime allocator); the flag, which needs no
			// destruction, lets record drop those events instead.
			inline thread_local bool _listDestroyed = false;

			struct EventList {
				std::vector<Event> _events;

				~EventList()
				{
					_listDestroyed = true;
				}
			};

			inline thread_local EventList _list;

			// Identifiers of every kind come from one counter, so any two
			// produced identifiers differ.  Relaxed: only uniqueness matters.
			inline std::atomic<uint32_t> _nextId{1};

			template <typename T>
			inline void append(Event &event, T const &argument)
			{
				std::ostringstream text;
				text << std::boolalpha << argument;
				if (!event.arguments.empty())
					event.arguments += ", ";
				event.arguments += text.str();
			}

			// A null text must not reach the stream.
			inline void append(Event &event, char const *text)
			{
				append(event, std::string(text != nullptr ? text : "(null)"));
			}

			// An 8-bit enumeration would print as a character.
			inline void append(Event &event, DataAccessType type)
			{
				append(event, (int) type);
			}

			// Runtime objects the hooks only pass through (and that are
			// incomplete here): nothing of them is recorded.
			inline void append(Event &, DataAccessRegion const &)
			{
			}

			inline void append(Event &, ReductionInfo const &)
			{
			}

			inline void append(Event &, ComputePlace const &)
			{
			}

			inline void append(Event &event, InstrumentationContext const &context)
			{
				event.hasContext = true;
				event.context = context;
			}
		}

		//! The calling thread's events, oldest first.
		inline std::vector<Event> const &events()
		{
			return Detail::_list._events;
		}

		//! Forget the calling thread's events.
		inline void clear()
		{
			Detail::_list._events.clear();
		}

		//! Append an event named name with the given arguments to the
		//! calling thread's list.  A context argument is kept as the event's
		//! context; every other argument is printed.
		template <typename... TS>
		inline void record(char const *name, TS const &... arguments)
		{
			if (Detail::_listDestroyed)
				return;
			Event event;
			event.name = name;
			(Detail::append(event, arguments), ...);
			Detail::_list._events.push_back(std::move(event));
		}

		//! The clock of getCPUTimeForFPGA: nanoseconds of the steady clock.
		inline uint64_t clockNanoseconds()
		{
			return std::chrono::duration_cast<std::chrono::nanoseconds>(
				std::chrono::steady_clock::now().time_since_epoch()).count();
		}

		//! A fresh identifier value, never 0.
		inline uint32_t newId()
		{
			return Detail::_nextId.fetch_add(1, std::memory_order_relaxed);
		}
	}
}

#endif // KORDO_INSTRUMENT_RECORDING_RECORDING_HPP
