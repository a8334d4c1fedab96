#ifndef LUMO_EMU_METADATA_HPP
#define LUMO_EMU_METADATA_HPP

// The one reader of "stream.json" for the emulator and the utilities, so a
// file means the same to every program:
//  - block and line comments are allowed;
//  - members keep file order (marks, labels and requirements are read in it);
//  - a member name given twice in one object, or nesting deeper than
//    jsonMaxNesting, makes the file unparseable;
//  - keys are dotted paths split at every '.', each part naming a member of
//    the object before it ("lumo.lib.version" is lib.version inside lumo);
//  - numbers are doubles, converted to int by truncation toward zero,
//    saturating at the limits of int; a missing or non-numeric value reads
//    as 0 where a caller asks for a number that way;
//  - texts are read up to their first NUL character, as C strings.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>

namespace lumoemu {

using json = nlohmann::ordered_json;

constexpr int jsonMaxNesting = 2048;

// Parses a whole document; none when it is not valid JSON by the rules above.
std::optional<json> json_parse_with_comments(const char *text, size_t length);

// The value at a dotted key of an object, or null when a part is missing or
// a part before the last is not an object.
const json *json_dotget(const json &object, const char *key);

// The number at key, or none when missing or not a number.
std::optional<double> json_dotget_number(const json &object, const char *key);
// The text at key, or null when missing or not a text.  Valid as long as the
// document.
const char *json_dotget_string(const json &object, const char *key);

// Truncation toward zero, saturating at INT_MIN and INT_MAX.
int json_number_to_int(double number);

// The number at key truncated to int; 0 when missing or not a number.
int json_dotget_int(const json &object, const char *key);

} // namespace lumoemu

#endif // LUMO_EMU_METADATA_HPP
