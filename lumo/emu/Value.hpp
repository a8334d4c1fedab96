#ifndef LUMO_EMU_VALUE_HPP
#define LUMO_EMU_VALUE_HPP

// The value a channel holds: a tagged 16-byte record.
//
//   0        4          8                 16
//   +--------+----------+-----------------+
//   | type   | reserved | payload         |
//   +--------+----------+-----------------+
//
//   type: VALUE_NULL (payload 0), VALUE_INT64 (signed 64-bit) or
//   VALUE_DOUBLE (IEEE double); reserved is always 0.
//
// Two values are equal when all 16 bytes are: the constructors below write
// every byte, so there is no padding to differ.  Equality is bytewise, not
// numeric: 0.0 and -0.0 differ, a NaN equals its own bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lumoemu {

enum value_type : int32_t {
	VALUE_NULL = 0,
	VALUE_INT64 = 1,
	VALUE_DOUBLE = 2,
};

struct value {
	int32_t type;
	int32_t reserved;
	union {
		int64_t i;
		double d;
	};
};

static_assert(sizeof(value) == 16, "a value is 16 bytes on every target");
static_assert(offsetof(value, type) == 0 && offsetof(value, reserved) == 4, "value layout");
static_assert(offsetof(value, i) == 8 && offsetof(value, d) == 8, "the payload sits at byte 8");

inline value value_null()
{
	value v;
	v.type = VALUE_NULL;
	v.reserved = 0;
	v.i = 0;
	return v;
}

inline value value_int64(int64_t i)
{
	value v;
	v.type = VALUE_INT64;
	v.reserved = 0;
	v.i = i;
	return v;
}

inline value value_double(double d)
{
	value v;
	v.type = VALUE_DOUBLE;
	v.reserved = 0;
	v.d = d;
	return v;
}

// The same bytes as memcmp, in two 8-byte words: a memcmp needs its values
// in memory, and a value just passed in two registers and stored as two
// words, then read back as one 16-byte block, stalls the load on every
// channel change.
inline bool value_is_equal(const value &a, const value &b)
{
	uint64_t a0, a1, b0, b1;
	memcpy(&a0, &a, 8);
	memcpy(&a1, reinterpret_cast<const char *>(&a) + 8, 8);
	memcpy(&b0, &b, 8);
	memcpy(&b1, reinterpret_cast<const char *>(&b) + 8, 8);
	return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

inline bool value_is_null(const value &v)
{
	return v.type == VALUE_NULL;
}

// "{NULL}", "{int64_t <i>}" or "{double <d>}" (printf "%e").  The text lives
// in a ring of 32 buffers of 128 bytes used in turn, so up to 32 texts stay
// valid at once, enough for every message that shows values.  Any other
// type is an internal error (FATAL).  Single-threaded.
const char *value_str(value v);

} // namespace lumoemu

#endif // LUMO_EMU_VALUE_HPP
