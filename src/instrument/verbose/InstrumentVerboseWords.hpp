#ifndef KORDO_INSTRUMENT_VERBOSE_WORDS_HPP
#define KORDO_INSTRUMENT_VERBOSE_WORDS_HPP

// The words the log prints for the runtime's enumerations, as tables
// indexed by the enumeration's value; a value past a table prints its
// "other" word.

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "dependencies/DataAccessType.hpp"
#include "instrument/api/InstrumentAccessObjectType.hpp"
#include "kordo/devices.h"

namespace Instrument {
	namespace Verbose {
		template <size_t N>
		inline char const *wordOf(char const *const (&words)[N], long value, char const *other)
		{
			return (value >= 0 && (size_t) value < N && words[value] != nullptr) ? words[value] : other;
		}

		//! By DataAccessType.
		inline char const *shortTypeWord(DataAccessType type)
		{
			static char const *const words[] = {
				"unknown_access_type", "input", "output", "inout"};
			return wordOf(words, (long) type, "unknown_access_type");
		}

		//! By DataAccessType, with the leading space.
		inline char const *longTypeWord(DataAccessType type)
		{
			static char const *const words[] = {
				" local", " input", " output", " inout", " concurrent", " commutative", " reduction"};
			return wordOf(words, (long) type, " unknown_access_type");
		}

		//! By access_object_type_t: the name a new record is logged under.
		inline char const *recordKindWord(access_object_type_t type)
		{
			static char const *const words[] = {
				"CreateDataAccess", "CreatedDataSubaccessFragment", "CreatedTaskwaitFragment", "CreatedTopLevelSink"};
			return wordOf(words, (long) type, "");
		}

		//! By access_object_type_t, with the leading space: what a link
		//! points to.
		inline char const *linkKindWord(access_object_type_t type)
		{
			static char const *const words[] = {
				" Access", " Entry fragment", " Taskwait", " Top level sink"};
			return wordOf(words, (long) type, "");
		}

		//! By kordo_device_t, of a memory place.
		inline char const *deviceWord(kordo_device_t type)
		{
			static char const *const words[] = {
				"host", "cuda", "openacc", "cluster", "opencl"};
			return wordOf(words, (long) type, "unknown");
		}

		//! Status flags: "0x" and eight lower-case hexadecimal digits.  The
		//! stream's own formatting stays as it was.
		inline void hexFlags(std::ostream &os, uint32_t flags)
		{
			static char const digits[] = "0123456789abcdef";
			char text[10] = {'0', 'x'};
			for (int i = 0; i < 8; i++)
				text[2 + i] = digits[(flags >> (28 - 4 * i)) & 0xf];
			os.write(text, sizeof(text));
		}
	}
}

#endif // KORDO_INSTRUMENT_VERBOSE_WORDS_HPP
