#ifndef LUMO_METADATA_HPP
#define LUMO_METADATA_HPP

#include <cstddef>

#include "Thread.hpp"

namespace lumo {

// Dotted keys on a thread's metadata object: "a.b.c" is member c of object b
// of object a.

// Most parts of a dotted key a setter takes, and deepest nesting of a JSON
// text lumo_attr_set_json takes (a scalar is 0, "[]" is 1).  Both are far
// above any real metadata; they keep the tree at most 256 levels deep, so
// that serialising it (which recurses) needs little stack, its pretty form
// (indented four spaces a level) stays small and readers with a nesting limit
// of their own take it.
constexpr size_t maxKeyParts = 128;
constexpr size_t maxJsonDepth = 128;

// The value at key, or null when a member on the way is missing or is not an
// object.
const Json *dotGet(const Json &root, const char *key);

// Sets the value at key, creating missing objects on the way.  Fails (false)
// when a member on the way exists but is not an object, the key is not valid
// UTF-8, or it has more than maxKeyParts parts (reported at level ERROR).
bool dotSet(Json &root, const char *key, Json value);

// Parses text as one JSON value, skipping a leading UTF-8 byte-order mark; a
// member given twice keeps its first place and takes its last value.  Fails
// (false) when the text is not one valid JSON value, or when it nests deeper
// than maxJsonDepth (reported at level ERROR).  Time and stack are linear in
// the text, however wide its objects.
bool parseJson(const char *text, Json &out);

// A JSON number; whole values are integers so that they are written without
// a fraction.
Json jsonNumber(double value);

// A JSON string; false when text is not valid UTF-8 (it could not be
// written).
bool jsonString(const char *text, Json &out);

// The calling thread's record for an attribute or mark operation; aborts
// with the function part when the thread has ended or was never initialised.
ThreadRecord &threadMetadata(const char *function);

} // namespace lumo

#endif // LUMO_METADATA_HPP
