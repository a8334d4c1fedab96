/*
 * Formats channel values as text for messages, handing out static buffers in rotation.
 */
#include "Value.hpp"

#include <cstdio>

#include "Messages.hpp"

namespace lumoemu {

namespace {

constexpr size_t ringSize = 32;
constexpr size_t textSize = 128;

char ring[ringSize][textSize];
size_t next = 0;

} // namespace

const char *value_str(value v)
{
	char *text = ring[next];
	// After slot 31 comes 0 again, so the 33rd call overwrites the text the first one returned.
	next = (next + 1) % ringSize;

	switch (v.type) {
	case VALUE_NULL:
		snprintf(text, textSize, "{NULL}");
		break;
	case VALUE_INT64:
		snprintf(text, textSize, "{int64_t %lli}", (long long) v.i);
		break;
	case VALUE_DOUBLE:
		snprintf(text, textSize, "{double %e}", v.d);
		break;
	default:
		vdie("value_str", "unexpected value type");
	}
	return text;
}

} // namespace lumoemu
