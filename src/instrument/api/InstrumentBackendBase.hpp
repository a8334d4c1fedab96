#ifndef KORDO_INSTRUMENT_API_BACKEND_BASE_HPP
#define KORDO_INSTRUMENT_API_BACKEND_BASE_HPP

// How a back-end plugs into the hooks.  Every hook is declared once, in the
// family headers of this folder, as a function template over the back-end:
//
//     template <typename B = Backend>
//     inline void startTask(task_id_t taskId, InstrumentationContext const &context)
//     {
//         if constexpr (writesDefaultHook<B>)
//             B::defaultHook(__func__, taskId, context);
//     }
//
// The runtime calls Instrument::startTask(...) as a plain function.  A
// back-end defines the class Instrument::Backend (deriving from BackendBase)
// in its InstrumentBackend.hpp, and writes a hook that does something as an
// explicit specialisation there:
//
//     template <>
//     inline void startTask<Backend>(task_id_t taskId, InstrumentationContext const &context)
//     {
//         ...
//     }
//
// A specialisation must repeat the hook's parameter and result types
// exactly, so a back-end hook with a misspelt name, a missing, extra or
// merely convertible parameter or another result fails to compile instead
// of leaving the empty default in place.  A specialisation defined in a
// source file must be declared in InstrumentBackend.hpp: the family headers
// name every hook for the back-end once the back-end's header is read
// (InstrumentHooks.hpp), and the compiler rejects a specialisation that
// comes after that.  See src/instrument/README.md.

#include <type_traits>

namespace Instrument {
	//! The active back-end, defined by its InstrumentBackend.hpp.
	struct Backend;

	//! Base of every back-end's Backend: what a hook that the back-end does
	//! not write does.
	struct BackendBase {
		//! What the empty defaultHook returns, so that the hooks can tell
		//! it from a back-end's own and leave out even the call.
		struct EmptyDefaultHook {
		};

		//! The body of every hook the back-end does not write, given the
		//! hook's name and its arguments.  Nothing by default; a back-end
		//! may hide it with its own (the recording back-end records every
		//! call this way).
		template <typename... TS>
		static EmptyDefaultHook defaultHook(char const * /* hook */, TS const &... /* arguments */)
		{
			return EmptyDefaultHook();
		}
	};

	//! Whether back-end B hides the empty defaultHook with its own.  Hooks
	//! test it so that the unoptimised null back-end too has empty hooks.
	template <typename B>
	inline constexpr bool writesDefaultHook =
		!std::is_same_v<decltype(B::defaultHook("")), BackendBase::EmptyDefaultHook>;
}

#endif // KORDO_INSTRUMENT_API_BACKEND_BASE_HPP
