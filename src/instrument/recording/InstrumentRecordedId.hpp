#ifndef KORDO_INSTRUMENT_RECORDING_RECORDED_ID_HPP
#define KORDO_INSTRUMENT_RECORDING_RECORDED_ID_HPP

#include <cstdint>
#include <ostream>

namespace Instrument {
	namespace Recording {
		//! An identifier of the recording back-end: a small number, so tests
		//! can check which hooks refer to the same object.  Kind gives the
		//! printed name and the value that means "none" (the default).
		template <typename Kind>
		struct RecordedId {
			uint32_t _value;

			RecordedId() :
				_value(Kind::none)
			{
			}

			explicit RecordedId(uint32_t value) :
				_value(value)
			{
			}

			bool operator==(RecordedId const &other) const
			{
				return _value == other._value;
			}

			bool operator!=(RecordedId const &other) const
			{
				return _value != other._value;
			}

			friend std::ostream &operator<<(std::ostream &os, RecordedId const &id)
			{
				os << Kind::name << " ";
				if (id._value == Kind::none)
					return os << "none";
				return os << id._value;
			}
		};
	}
}

#endif // KORDO_INSTRUMENT_RECORDING_RECORDED_ID_HPP
