/*
 * Turns an event's binary payload into readable text in one left-to-right pass over the
 * description template. Plain characters are copied; for a placeholder, describe_event collects
 * the format and the name, find_arg looks the name up in the signature, and print_arg checks the
 * bounds before printing. Numbers are first widened by read_value and then narrowed by
 * print_number to what the format expects, while strings are printed straight from the payload.
 * The write position advances only after a successful print, so a failure can cut the text there
 * and return -1.
 */
#include "Describe.hpp"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "emu/Messages.hpp"

using lumoemu::error;
using lumoemu::evspec;
using lumoemu::ev_arg;

namespace lumodump {

namespace {

// Counts the '%' and the NUL, so up to 62 characters can follow the '%'.
constexpr size_t maxFormat = 64;

bool is_format_char(char c)
{
	// strchr also matches the terminating NUL, so the caller tests for the end first. A '*' is not
	// accepted: it would make snprintf read a width argument that is not passed.
	return strchr("-+ #0123456789.hlLqjzt", c) != nullptr || isalpha((unsigned char) c);
}

// The argument's value as the widest type of its kind.
struct value {
	bool isSigned;
	unsigned long long u;
	long long s;
};

// The caller has checked that the value lies inside the payload. memcpy is used because the
// payload may hold it at an unaligned address.
value read_value(const ev_arg &arg, const uint8_t *at)
{
	value v = {false, 0, 0};
	switch (arg.type) {
	case lumoemu::EV_U8:
		v.u = at[0];
		break;
	case lumoemu::EV_U16: {
		uint16_t x;
		memcpy(&x, at, sizeof(x));
		v.u = x;
		break;
	}
	case lumoemu::EV_U32: {
		uint32_t x;
		memcpy(&x, at, sizeof(x));
		v.u = x;
		break;
	}
	case lumoemu::EV_U64: {
		uint64_t x;
		memcpy(&x, at, sizeof(x));
		v.u = x;
		break;
	}
	case lumoemu::EV_I8:
		v.isSigned = true;
		v.s = (int8_t) at[0];
		break;
	case lumoemu::EV_I16: {
		int16_t x;
		memcpy(&x, at, sizeof(x));
		v.isSigned = true;
		v.s = x;
		break;
	}
	case lumoemu::EV_I32: {
		int32_t x;
		memcpy(&x, at, sizeof(x));
		v.isSigned = true;
		v.s = x;
		break;
	}
	default: {
		int64_t x;
		memcpy(&x, at, sizeof(x));
		v.isSigned = true;
		v.s = x;
		break;
	}
	}
	// Both views are filled because the conversion, not the argument's type, picks the one to
	// print. An 8-bit -1 shows as -1 with "%d" and as ffffffff with "%x".
	if (v.isSigned)
		v.u = (unsigned long long) v.s;
	else
		v.s = (long long) v.u;
	return v;
}

// Formats a number with a conversion of any length: the value is passed as
// the type the conversion's length modifier names, so that no conversion
// reads an argument of another width.  -1 for a conversion that does not
// print a number.
int print_number(char *out, size_t size, const char *format, value v)
{
	// The format must not be empty, since its last character is taken as the conversion.
	size_t length = strlen(format);
	char conversion = format[length - 1];
	const char *modifier = format + length - 1;
	// Walks back from the conversion over the length modifier. For "%-8llu" it stops after "ll",
	// leaving a modifier length of 2.
	while (modifier > format && strchr("hlLqjzt", modifier[-1]) != nullptr)
		modifier--;
	size_t modifierLength = (size_t) (format + length - 1 - modifier);
	bool wide = (modifierLength == 2 && modifier[0] == 'l') || (modifierLength == 1 && strchr("qjL", modifier[0]));
	bool isLong = modifierLength == 1 && modifier[0] == 'l';
	bool isSize = modifierLength == 1 && strchr("zt", modifier[0]);

	if (strchr("di", conversion)) {
		if (wide)
			return snprintf(out, size, format, (long long) v.s);
		if (isLong)
			return snprintf(out, size, format, (long) v.s);
		if (isSize)
			return snprintf(out, size, format, (ptrdiff_t) v.s);
		// "%hd" and "%hhd" come here too: variadic arguments narrower than int are passed as int,
		// and snprintf narrows them again.
		return snprintf(out, size, format, (int) v.s);
	}
	if (strchr("ouxXc", conversion)) {
		if (wide)
			return snprintf(out, size, format, (unsigned long long) v.u);
		if (isLong)
			return snprintf(out, size, format, (unsigned long) v.u);
		if (isSize)
			return snprintf(out, size, format, (size_t) v.u);
		// A value too wide for the conversion loses its high bits: 4294967301 printed with "%u"
		// gives 5.
		return snprintf(out, size, format, (unsigned int) v.u);
	}
	// Modifiers are refused because a double is what gets passed, and "%Lf" would read a long
	// double.
	if (strchr("eEfFgGaA", conversion) && modifierLength == 0)
		return snprintf(out, size, format, v.isSigned ? (double) v.s : (double) v.u);
	// "%s" and "%n" end here, so a number from the payload is never used as a pointer.
	return -1;
}

// Names must match exactly; the first match wins, and null means there is none.
const ev_arg *find_arg(const evspec &spec, const char *name)
{
	for (int i = 0; i < spec.nargs; i++) {
		if (strcmp(spec.args[i].name, name) == 0)
			return &spec.args[i];
	}
	return nullptr;
}

// Prints one argument at out; the number of bytes written, or -1.
int print_arg(const ev_arg &arg, const char *format, const uint8_t *payload, size_t payloadSize, char *out,
	size_t size)
{
	if (arg.type < 0 || arg.type > lumoemu::EV_STR) {
		error("print_arg", "bad type");
		return -1;
	}
	// Subtracting instead of adding offset and size avoids a sum that could wrap. With a payload
	// of 8, offset 6 and size 4, the test is 4 > 2 and the argument is refused.
	if (arg.offset > payloadSize || arg.size > payloadSize - arg.offset) {
		error("print_arg", "argument %s lies outside the payload of %zu bytes", arg.name, payloadSize);
		return -1;
	}
	const uint8_t *at = payload + arg.offset;

	if (arg.type == lumoemu::EV_STR) {
		size_t room = payloadSize - (size_t) arg.offset;
		// A NUL inside the remaining bytes guarantees that "%s" stops before the payload ends.
		if (room == 0 || memchr(at, '\0', room) == nullptr) {
			error("print_arg", "string argument %s does not end inside the payload", arg.name);
			return -1;
		}
		// A length modifier must not slip through: "%ls" would read the bytes as wide characters.
		if (format[strlen(format) - 1] != 's' || strpbrk(format, "hlLqjzt") != nullptr) {
			error("print_arg", "format %s cannot print the string argument %s", format, arg.name);
			return -1;
		}
		int n = snprintf(out, size, format, (const char *) at);
		// snprintf returns the full length without the NUL, so n equal to size already means the
		// last character was lost.
		if (n < 0 || (size_t) n >= size) {
			error("print_arg", "no space for string argument");
			return -1;
		}
		return n;
	}

	int n = print_number(out, size, format, read_value(arg, at));
	if (n < 0) {
		error("print_arg", "format %s cannot print the argument %s", format, arg.name);
		return -1;
	}
	if ((size_t) n >= size) {
		error("print_arg", "no space for argument");
		return -1;
	}
	return n;
}

} // namespace

int describe_event(const evspec &spec, const uint8_t *payload, size_t payloadSize, char *out, size_t size)
{
	// A signature without a description gives an empty text and succeeds.
	const char *p = spec.description != nullptr ? spec.description : "";
	size_t at = 0;
	out[0] = '\0';

	while (*p != '\0') {
		// Keeps one byte free for the NUL, so each error path below can write out[at]. A text of
		// exactly size - 1 characters still fits.
		if (at + 1 >= size) {
			error("describe_event", "description too long for buffer");
			out[at] = '\0';
			return -1;
		}
		if (*p != '%') {
			out[at++] = *p++;
			continue;
		}
		if (p[1] == '\0') {
			error("describe_event", "truncated '%%' format");
			out[at] = '\0';
			return -1;
		}
		if (p[1] == '%') {
			out[at++] = '%';
			p += 2;
			continue;
		}

		// The format: the '%' and every conversion character up to the '{'.
		char format[maxFormat];
		size_t flen = 0;
		format[flen++] = *p++;
		// For "%03d{cpu}" this collects "%03d" and stops at the '{'; the name loop below then
		// collects "cpu".
		while (*p != '\0' && *p != '{' && is_format_char(*p)) {
			if (flen + 1 >= maxFormat) {
				error("describe_event", "format too long");
				out[at] = '\0';
				return -1;
			}
			format[flen++] = *p++;
		}
		format[flen] = '\0';
		if (*p == '\0') {
			error("describe_event", "unexpected end of format");
			out[at] = '\0';
			return -1;
		}
		if (*p != '{') {
			error("describe_event", "expecting opening bracket");
			out[at] = '\0';
			return -1;
		}
		p++;

		char name[lumoemu::maxArgName];
		size_t nlen = 0;
		if (*p == '}') {
			error("describe_event", "missing argument name");
			out[at] = '\0';
			return -1;
		}
		if (*p != '\0' && !isalnum((unsigned char) *p)) {
			error("describe_event", "bad argument name");
			out[at] = '\0';
			return -1;
		}
		// A NUL is not alphanumeric, so the loop also stops at the end of the template. An
		// underscore stops it too, and then fails the closing bracket test.
		while (isalnum((unsigned char) *p)) {
			if (nlen + 1 >= sizeof(name)) {
				error("describe_event", "argument name too long");
				out[at] = '\0';
				return -1;
			}
			name[nlen++] = *p++;
		}
		name[nlen] = '\0';
		if (*p == '\0') {
			error("describe_event", "unexpected end of argument name");
			out[at] = '\0';
			return -1;
		}
		if (*p != '}') {
			error("describe_event", "expecting closing bracket");
			out[at] = '\0';
			return -1;
		}
		p++;

		const ev_arg *arg = find_arg(spec, name);
		if (arg == nullptr) {
			error("describe_event", "cannot find argument %s", name);
			out[at] = '\0';
			return -1;
		}
		// A bad type is refused by print_arg.
		const char *use = flen == 1 ? lumoemu::ev_arg_format(arg->type) : format;
		int n = print_arg(*arg, use, payload, payloadSize, out + at, size - at);
		if (n < 0) {
			error("describe_event", "cannot print argument %s", name);
			// print_arg may have left part of its output behind; this NUL cuts it off again.
			out[at] = '\0';
			return -1;
		}
		at += (size_t) n;
	}
	out[at] = '\0';
	return 0;
}

} // namespace lumodump
