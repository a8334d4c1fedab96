#ifndef KORDO_TESTS_LUMO_VISTEL_VISTEL_CHECK_HPP
#define KORDO_TESTS_LUMO_VISTEL_VISTEL_CHECK_HPP

// The checker of the emulator's output: every visualiser trace of a trace
// directory (the ".vst" body, the ".vsc" event configuration and the ".row"
// row names of one base name) is read and checked against the formats
// alone, knowing nothing of the emulator's code.
//
//   body:   the header line with its 20-digit end time and row count N;
//           records "2:0:1:1:<row>:<time>:<type>:<value>" with rows in 1..N,
//           times that never decrease and never pass the end time;
//   config: the defaults block and the palette byte for byte, then event
//           type blocks, each with its "VALUES" line; types unique, values
//           unique within their type;
//   rows:   the preamble and exactly N labels;
//   across: the row counts agree; every type of the body is declared
//           (except the "cpu" trace's types 1, 2 and 3, which are never
//           declared); for the types asked for, every non-zero value of the
//           body is a declared value.
//
// Numbers are decimal without sign (rows, times), leading zeros or '+'; the
// report lists, per trace, the types that appear in its body so that tests
// can assert on them.  The program lumo-vistel-check runs the same checks
// from the command line (VistelCheckMain.cpp).

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vistel {

struct TraceReport {
	std::string name;
	int64_t rows = 0;
	int64_t records = 0;
	int64_t endTime = 0;
	// Types that appear in the body, ascending.
	std::set<int64_t> types;
};

struct CheckOptions {
	// (trace name or "" for every trace, type): the body's non-zero values of
	// that type must be declared values of the type.
	std::vector<std::pair<std::string, int64_t>> declaredValues;
};

struct CheckResult {
	// One per trace, in name order.
	std::vector<TraceReport> traces;
	// "<file>[:<line>]: <problem>", in the order found.
	std::vector<std::string> errors;

	bool ok() const
	{
		return errors.empty();
	}

	// The errors, one per line.
	std::string errorText() const;

	// The trace of that name, or null.
	const TraceReport *find(const std::string &name) const;
};

// Checks every trace of the directory; a directory without any is an error.
CheckResult checkTraceDir(const std::string &dir, const CheckOptions &options = {});

// "<name>: rows <n>, records <n>, end <t>, types <t1> <t2> ..." ("types none"
// for an empty body).
std::string formatReport(const TraceReport &report);

} // namespace vistel

#endif // KORDO_TESTS_LUMO_VISTEL_VISTEL_CHECK_HPP
