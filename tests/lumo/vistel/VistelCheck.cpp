/*
 * Checks a directory of visualiser traces for format errors and for agreement between the three
 * files of each trace. checkTraceDir groups the files by base name, then passes the .vst body, the
 * .vsc configuration and the .row labels to a checker each, and last compares what they returned.
 * Problems are collected as text in one shared list instead of stopping the run, and a checker
 * judges its own file by whether that list grew. The comparisons between files come last because
 * they rely on parts that parsed without errors.
 */
#include "VistelCheck.hpp"
#include "VistelGolden.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>

namespace vistel {

namespace {

// The date is part of the fixed text, so a header with any other date is malformed.
const char headerPrefix[] = "#Vistel (19/01/38 at 03:14):";
// After this prefix a record holds four fields: row, time, type and value.
const char recordPrefix[] = "2:0:1:1:";

// The types the emulator writes in the "cpu" trace without declaring them.
const std::set<int64_t> undeclaredCpuTypes = {1, 2, 3};

class Errors {
	std::vector<std::string> &_out;

public:
	explicit Errors(std::vector<std::string> &out) : _out(out)
	{
	}

	void add(const std::string &file, long line, const std::string &problem)
	{
		std::string text = file;
		if (line > 0)
			text += ":" + std::to_string(line);
		_out.push_back(text + ": " + problem);
	}

	// Callers take this count before their work and compare it afterwards to learn whether they
	// added a problem.
	size_t count() const
	{
		return _out.size();
	}
};

// A decimal integer written as printf writes one: digits without leading
// zeros, a '-' only when allowed and never before 0, within int64.
bool parseNumber(const std::string &text, bool allowNegative, int64_t *out)
{
	size_t i = 0;
	bool negative = false;
	if (allowNegative && !text.empty() && text[0] == '-') {
		negative = true;
		i = 1;
	}
	if (i >= text.size())
		return false;
	// Accepts "0" but refuses "00", "07", "-0" and "-05".
	if (text[i] == '0' && (text.size() - i > 1 || negative))
		return false;
	uint64_t magnitude = 0;
	for (; i < text.size(); i++) {
		if (text[i] < '0' || text[i] > '9')
			return false;
		unsigned digit = (unsigned) (text[i] - '0');
		// Tested before the multiplication, since an unsigned overflow would wrap around unnoticed
		// and could pass the limit below.
		if (magnitude > (UINT64_MAX - digit) / 10)
			return false;
		magnitude = magnitude * 10 + digit;
	}
	// The negative range reaches one further: 9223372036854775808 is accepted only after a '-'.
	uint64_t limit = negative ? (uint64_t) INT64_MAX + 1 : (uint64_t) INT64_MAX;
	if (magnitude > limit)
		return false;
	*out = negative ? (int64_t) (0 - magnitude) : (int64_t) magnitude;
	return true;
}

// Gives at least one part, even for empty text, and keeps empty parts. Text that ends with the
// separator therefore has an empty last part, which the callers use to recognise the final
// newline.
std::vector<std::string> split(const std::string &text, char separator)
{
	std::vector<std::string> parts;
	size_t start = 0;
	for (;;) {
		size_t end = text.find(separator, start);
		if (end == std::string::npos) {
			parts.push_back(text.substr(start));
			return parts;
		}
		parts.push_back(text.substr(start, end - start));
		start = end + 1;
	}
}

bool readWhole(const std::string &path, std::string *text)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
		return false;
	std::ostringstream content;
	content << in.rdbuf();
	*text = content.str();
	return !in.bad();
}

// What checkBody learned from a .vst file. When ok is false the other members hold only what was
// read before or around the errors.
struct Body {
	bool ok = false;
	int64_t rows = 0;
	int64_t endTime = 0;
	int64_t records = 0;
	std::set<int64_t> types;
	// Distinct (type, value) pairs of the body, value non-zero.
	std::set<std::pair<int64_t, int64_t>> values;
};

// The header line; sets rows and endTime.
bool parseHeader(const std::string &line, Body *body)
{
	const size_t prefix = sizeof(headerPrefix) - 1;
	if (line.compare(0, prefix, headerPrefix) != 0 || line.size() < prefix + 20)
		return false;
	std::string digits = line.substr(prefix, 20);
	for (char c : digits)
		if (c < '0' || c > '9')
			return false;
	// Zero-padded: the canonical form after the padding.
	size_t first = digits.find_first_not_of('0');
	// parseNumber refuses leading zeros, so the padding is removed first: 00000000000000000260
	// becomes 260, and twenty zeros become "0".
	std::string end = (first == std::string::npos) ? "0" : digits.substr(first);
	if (!parseNumber(end, false, &body->endTime))
		return false;
	std::string rest = line.substr(prefix + 20);
	const std::string middle = "_ns:0:1:1(";
	const std::string tail = ":1)";
	// The length test keeps the middle and the tail from overlapping, so the length computed for
	// the rows below cannot wrap. "_ns:0:1:1(8:1)" leaves "8".
	if (rest.compare(0, middle.size(), middle) != 0 || rest.size() < middle.size() + tail.size())
		return false;
	if (rest.compare(rest.size() - tail.size(), tail.size(), tail) != 0)
		return false;
	std::string rows = rest.substr(middle.size(), rest.size() - middle.size() - tail.size());
	return parseNumber(rows, false, &body->rows) && body->rows <= INT32_MAX;
}

// A bad record is reported and reading goes on, but a malformed header ends the check, because the
// row and time limits for the records come from it.
Body checkBody(const std::string &path, const std::set<int64_t> &valueTypes, Errors &errors)
{
	Body body;
	FILE *f = fopen(path.c_str(), "r");
	if (f == nullptr) {
		errors.add(path, 0, std::string("cannot open: ") + strerror(errno));
		return body;
	}
	size_t before = errors.count();
	char *buffer = nullptr;
	size_t capacity = 0;
	long lineNumber = 0;
	int64_t lastTime = 0;
	ssize_t n;
	while ((n = getline(&buffer, &capacity, f)) >= 0) {
		lineNumber++;
		std::string line(buffer, (size_t) n);
		// getline keeps the newline, so a line without one can only be the last, cut short.
		if (line.empty() || line.back() != '\n') {
			errors.add(path, lineNumber, "last line does not end with a newline");
			break;
		}
		line.pop_back();
		if (line.find('\0') != std::string::npos) {
			errors.add(path, lineNumber, "NUL byte in the line");
			continue;
		}
		if (lineNumber == 1) {
			if (!parseHeader(line, &body)) {
				errors.add(path, 1, "malformed header: " + line);
				break;
			}
			continue;
		}

		const size_t prefix = sizeof(recordPrefix) - 1;
		std::vector<std::string> fields;
		if (line.compare(0, prefix, recordPrefix) == 0)
			fields = split(line.substr(prefix), ':');
		int64_t row, time, type, value;
		// A line without the record prefix leaves fields empty and fails here too, through the
		// size test.
		if (fields.size() != 4 || !parseNumber(fields[0], false, &row) || !parseNumber(fields[1], false, &time)
			|| !parseNumber(fields[2], true, &type) || !parseNumber(fields[3], true, &value)) {
			errors.add(path, lineNumber, "malformed record: " + line);
			continue;
		}
		body.records++;
		if (row < 1 || row > body.rows)
			errors.add(path, lineNumber, "row " + std::to_string(row) + " outside 1.." + std::to_string(body.rows));
		// Equal times are allowed; only a decrease is an error.
		if (time < lastTime)
			errors.add(path, lineNumber, "time " + std::to_string(time) + " before the previous "
				+ std::to_string(lastTime));
		if (time > body.endTime)
			errors.add(path, lineNumber, "time " + std::to_string(time) + " after the end time "
				+ std::to_string(body.endTime));
		// Updated even after a decrease, so each record is compared with its direct predecessor:
		// times 5, 3, 4 give one error, at 3.
		lastTime = time;
		body.types.insert(type);
		// Only the types asked for are tracked, which keeps the set small, and the value 0 needs
		// no declaration.
		if (value != 0 && valueTypes.count(type) != 0)
			body.values.insert({type, value});
	}
	if (ferror(f))
		errors.add(path, lineNumber, std::string("read error: ") + strerror(errno));
	if (lineNumber == 0)
		errors.add(path, 0, "empty file: no header");
	// getline allocated the buffer, so it is released here once, on the way out of the loop by
	// break as well.
	free(buffer);
	fclose(f);
	body.ok = errors.count() == before;
	return body;
}

// A field printed with "%-<width>d " at the start of text: the number, the
// padding to width and one blank; the rest is the label.
bool parsePadded(const std::string &text, size_t width, int64_t *number, std::string *label)
{
	size_t blank = text.find(' ');
	if (blank == std::string::npos || !parseNumber(text.substr(0, blank), true, number))
		return false;
	// Padding up to the width plus the separating blank. With width 4, "12   idle" has its first
	// blank at 2, needs 4 - 2 + 1 = 3 blanks and leaves "idle"; a number as wide as the field or
	// wider is followed by just one.
	size_t blanks = (blank < width) ? width - blank + 1 : 1;
	if (text.size() < blank + blanks)
		return false;
	for (size_t i = blank; i < blank + blanks; i++)
		if (text[i] != ' ')
			return false;
	*label = text.substr(blank + blanks);
	return true;
}

struct Config {
	bool ok = false;
	// Declared types and their values.
	std::map<int64_t, std::set<int64_t>> types;
};

// Compares the fixed opening part byte for byte, then walks the event type blocks. A broken block
// structure ends the check, as the position of the next block is then unknown; a bad value line or
// a duplicate is reported and passed over.
Config checkConfig(const std::string &path, Errors &errors)
{
	Config config;
	std::string text;
	if (!readWhole(path, &text)) {
		errors.add(path, 0, std::string("cannot read: ") + strerror(errno));
		return config;
	}
	size_t before = errors.count();
	const std::string expected = goldenConfigPrefix;
	if (text.compare(0, expected.size(), expected) != 0) {
		// Counts the newlines in the matching part, so the error names the line of the first
		// difference.
		long line = 1;
		for (size_t i = 0; i < expected.size() && i < text.size() && text[i] == expected[i]; i++)
			if (text[i] == '\n')
				line++;
		errors.add(path, line, "the defaults block and palette differ from the format");
		return config;
	}
	if (!text.empty() && text.back() != '\n') {
		errors.add(path, 0, "last line does not end with a newline");
		return config;
	}

	// The rest, line by line after the fixed part.
	std::vector<std::string> lines = split(text.substr(expected.size()), '\n');
	lines.pop_back(); // after the final newline
	// The file line on which the rest begins; where() adds an index into lines to it for the
	// messages.
	long base = 1;
	for (char c : expected)
		if (c == '\n')
			base++;

	size_t i = 0;
	auto where = [&](size_t index) { return base + (long) index; };
	while (i < lines.size()) {
		if (i + 3 > lines.size() || !lines[i].empty() || !lines[i + 1].empty() || lines[i + 2] != "EVENT_TYPE") {
			errors.add(path, where(i), "expected two empty lines and EVENT_TYPE");
			return config;
		}
		i += 3;
		int64_t type;
		std::string label;
		if (i >= lines.size() || lines[i].compare(0, 2, "0 ") != 0
			|| !parsePadded(lines[i].substr(2), 10, &type, &label)) {
			errors.add(path, where(i), "malformed event type line");
			return config;
		}
		if (config.types.count(type) != 0)
			errors.add(path, where(i), "type " + std::to_string(type) + " declared twice");
		// A type declared twice gets the same set again, so its values are merged and repeats
		// across both blocks are reported.
		std::set<int64_t> &values = config.types[type];
		i++;
		if (i >= lines.size() || lines[i] != "VALUES") {
			errors.add(path, where(i), "type " + std::to_string(type) + " without its VALUES line");
			return config;
		}
		i++;
		// Stops at the first empty line, which the outer loop then takes as the first of the two
		// that must precede the next EVENT_TYPE.
		for (; i < lines.size() && !lines[i].empty(); i++) {
			int64_t value;
			if (!parsePadded(lines[i], 4, &value, &label)) {
				errors.add(path, where(i), "malformed value line: " + lines[i]);
				continue;
			}
			if (!values.insert(value).second)
				errors.add(path, where(i), "value " + std::to_string(value) + " declared twice in type "
					+ std::to_string(type));
		}
	}
	config.ok = errors.count() == before;
	return config;
}

// The number of labels, or -1 when the file is malformed.
int64_t checkRows(const std::string &path, Errors &errors)
{
	std::string text;
	if (!readWhole(path, &text)) {
		errors.add(path, 0, std::string("cannot read: ") + strerror(errno));
		return -1;
	}
	std::vector<std::string> lines = split(text, '\n');
	// split returns at least one part, so back() is valid even for an empty file; that file then
	// fails on the first preamble line.
	if (lines.back().empty()) {
		lines.pop_back();
	} else {
		errors.add(path, (long) lines.size(), "last line does not end with a newline");
		return -1;
	}
	const char *preamble[] = {"LEVEL NODE SIZE 1", "hostname", ""};
	for (size_t i = 0; i < 3; i++) {
		if (i >= lines.size() || lines[i] != preamble[i]) {
			errors.add(path, (long) i + 1, std::string("expected the preamble line '") + preamble[i] + "'");
			return -1;
		}
	}
	const std::string sizeLine = "LEVEL THREAD SIZE ";
	int64_t rows;
	if (lines.size() < 4 || lines[3].compare(0, sizeLine.size(), sizeLine) != 0
		|| !parseNumber(lines[3].substr(sizeLine.size()), false, &rows)) {
		errors.add(path, 4, "expected 'LEVEL THREAD SIZE <rows>'");
		return -1;
	}
	// Four lines come before the labels, so a file of 6 lines has 2 labels and must say "LEVEL
	// THREAD SIZE 2".
	int64_t labels = (int64_t) lines.size() - 4;
	if (labels != rows) {
		errors.add(path, 0, std::to_string(labels) + " labels for " + std::to_string(rows) + " rows");
		return -1;
	}
	return rows;
}

bool endsWith(const std::string &text, const std::string &suffix)
{
	return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

std::string CheckResult::errorText() const
{
	std::string text;
	for (const std::string &line : errors)
		text += line + "\n";
	return text;
}

// The pointer refers into traces: it holds only while this result exists and its list is not
// changed. Null means no trace of that name was reported.
const TraceReport *CheckResult::find(const std::string &name) const
{
	for (const TraceReport &trace : traces)
		if (trace.name == name)
			return &trace;
	return nullptr;
}

std::string formatReport(const TraceReport &report)
{
	std::string text = report.name + ": rows " + std::to_string(report.rows) + ", records "
		+ std::to_string(report.records) + ", end " + std::to_string(report.endTime) + ", types";
	if (report.types.empty())
		text += " none";
	for (int64_t type : report.types)
		text += " " + std::to_string(type);
	return text;
}

CheckResult checkTraceDir(const std::string &dir, const CheckOptions &options)
{
	CheckResult result;
	// Bound to the list inside result, so whatever the checkers add is returned with it.
	Errors errors(result.errors);

	// Base names and which of the three files each has.
	std::map<std::string, std::set<std::string>> traces;
	DIR *d = opendir(dir.c_str());
	if (d == nullptr) {
		errors.add(dir, 0, std::string("cannot open the trace directory: ") + strerror(errno));
		return result;
	}
	while (struct dirent *entry = readdir(d)) {
		std::string name = entry->d_name;
		// The length test skips a file named by the extension alone, which would give an empty
		// base name.
		for (const char *extension : {".vst", ".vsc", ".row"})
			if (endsWith(name, extension) && name.size() > 4)
				traces[name.substr(0, name.size() - 4)].insert(extension);
	}
	closedir(d);
	if (traces.empty()) {
		errors.add(dir, 0, "no visualiser trace (no .vst, .vsc or .row file)");
		return result;
	}

	// The map yields the traces sorted by name, so the order of errors and reports does not depend
	// on the order in which readdir lists the files.
	for (const auto &trace : traces) {
		const std::string &name = trace.first;
		std::string base = dir + "/" + name;
		bool complete = true;
		for (const char *extension : {".vst", ".vsc", ".row"}) {
			if (trace.second.count(extension) == 0) {
				errors.add(base + extension, 0, "missing: trace '" + name + "' needs all three files");
				complete = false;
			}
		}
		if (!complete)
			continue;

		std::set<int64_t> valueTypes;
		// An empty trace name in a request applies it to every trace in the directory.
		for (const auto &asked : options.declaredValues)
			if (asked.first.empty() || asked.first == name)
				valueTypes.insert(asked.second);

		Body body = checkBody(base + ".vst", valueTypes, errors);
		Config config = checkConfig(base + ".vsc", errors);
		int64_t rows = checkRows(base + ".row", errors);

		// The report is added even when a checker found errors; its numbers then cover what could
		// be read. Incomplete traces were skipped above and get none.
		TraceReport report;
		report.name = name;
		report.rows = body.rows;
		report.records = body.records;
		report.endTime = body.endTime;
		report.types = body.types;
		result.traces.push_back(report);

		// checkRows returns -1 for a malformed file, which has already been reported and has no
		// row count to compare.
		if (body.ok && rows >= 0 && rows != body.rows)
			errors.add(base + ".row", 0, std::to_string(rows) + " rows, the body's header says "
				+ std::to_string(body.rows));
		// Without a sound body and configuration, one parse error would bring a string of false
		// "not declared" messages after it.
		if (!body.ok || !config.ok)
			continue;
		for (int64_t type : body.types) {
			if (config.types.count(type) != 0)
				continue;
			// The exemption holds for the "cpu" trace alone; the same types must be declared in
			// any other trace.
			if (name == "cpu" && undeclaredCpuTypes.count(type) != 0)
				continue;
			errors.add(base + ".vst", 0, "type " + std::to_string(type) + " is not declared in " + name + ".vsc");
		}
		for (const auto &pair : body.values) {
			auto declared = config.types.find(pair.first);
			// A type missing from the configuration was dealt with in the loop above, so its
			// values are not reported again.
			if (declared != config.types.end() && declared->second.count(pair.second) == 0)
				errors.add(base + ".vst", 0, "value " + std::to_string(pair.second) + " of type "
					+ std::to_string(pair.first) + " is not declared in " + name + ".vsc");
		}
	}
	return result;
}

} // namespace vistel
