#ifndef KORDO_INSTRUMENT_API_EXTERNAL_THREAD_NAME_HPP
#define KORDO_INSTRUMENT_API_EXTERNAL_THREAD_NAME_HPP

#include <iosfwd>
#include <tuple>

namespace Instrument {
	//! The name of an external thread, as the parts its announcer passed to
	//! createdExternalThread.  The parts are joined only when a back-end
	//! writes the name out, so a back-end that ignores names pays nothing
	//! for them.  Refers to the caller's parts: valid during the hook call
	//! only.
	class ExternalThreadName {
		void const *_parts;
		void (*_write)(std::ostream &, void const *);

		template <typename Parts>
		static void write(std::ostream &os, void const *parts)
		{
			std::apply(
				[&os](auto const &... part) { (void) (os << ... << part); },
				*static_cast<Parts const *>(parts));
		}

	public:
		template <typename... TS>
		explicit ExternalThreadName(std::tuple<TS const &...> const &parts) :
			_parts(&parts),
			_write(&write<std::tuple<TS const &...>>)
		{
		}

		//! Writes the parts one after the other, with no separator.
		void writeTo(std::ostream &os) const
		{
			_write(os, _parts);
		}
	};
}

#endif // KORDO_INSTRUMENT_API_EXTERNAL_THREAD_NAME_HPP
