#ifndef LUMO_METADATA_HPP
#define LUMO_METADATA_HPP

#include "Thread.hpp"

namespace lumo {

// Dotted keys on a thread's metadata object: "a.b.c" is member c of object b
// of object a.

// The value at key, or null when a member on the way is missing or is not an
// object.
const Json *dotGet(const Json &root, const char *key);

// Sets the value at key, creating missing objects on the way.  Fails (false)
// when a member on the way exists but is not an object, or the key is not
// valid UTF-8.
bool dotSet(Json &root, const char *key, Json value);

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
