#ifndef KORDO_TESTS_INSTRUMENT_LUMO_TRACE_CHECKER_HPP
#define KORDO_TESTS_INSTRUMENT_LUMO_TRACE_CHECKER_HPP

// Checks a trace directory written by the traced runtime against what its
// events promise, from the format and the event tables alone: it reads the
// files with the tests' own stream reader (tests/lumo/support/TraceReader),
// not with liblumo, and knows nothing of the back-end's code.
//
// What it checks:
// - every event has a known code, the payload size of its table entry and
//   a level up to the configured one;
// - each thread's stream starts with "OHx" and ends with "OHe", apart from
//   flush pairs ("OF[" directly followed by "OF]");
// - the enter/exit pairs balance on each thread (never an exit before its
//   enter, none left open), and task bodies nest: "6t[" "6Tx" ... "6Te"
//   "6t]" with the same task;
// - every task is created ("6Tc") once, its body runs at most once, and a
//   body that runs belongs to a created task;
// - every type is declared ("6Yc") once, and every "6Tc" names a declared
//   type whose "6Yc" comes first in clock order;
// - each "OHC" tag is the "OHx" tag of exactly one other thread;
// - each stream requires "lumo" 1.1.0, each thread that writes runtime
//   events "kordo" 1.1.0 and each that writes FPGA events "mirtu" 1.0.0,
//   and every thread ended ("lumo.finished" 1);
// - one main thread ("6Hm"), whose metadata lists the CPUs 0 to n-1, each
//   with a distinct system id (the expected ones, when given).
// It also notes (without failing) an "OAr" that names a thread before that
// thread's "OHx" in clock order, an order the emulator refuses.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lumo/support/TraceReader.hpp"

namespace TraceCheck {
	//! One event code of the runtime's trace: the lowest level that writes
	//! it (1 for the events of every level but 0) and its payload size
	//! (jumbo: -1).
	struct Code {
		char const *mcv;
		int level;
		int payload;
	};

	//! Every code the traced runtime writes, liblumo's own included.
	std::vector<Code> const &codes();

	//! The entry of mcv, or null.
	Code const *findCode(std::string const &mcv);

	struct Options {
		//! The configured level: no event of a higher level may appear, and
		//! at level 0 every stream holds nothing but flush pairs.
		int level = 2;
		//! The trace is of a whole run of the runtime: every task that runs
		//! was created in it, and the main thread lists the CPUs.  Not so
		//! for hooks called by hand.
		bool wholeRun = true;
		//! When not empty: the system ids the main thread must list, in
		//! order of their index.
		std::vector<int64_t> expectedCpus;
	};

	struct Result {
		std::vector<trace::Stream> streams;
		//! Promises broken, one line each, naming the stream.
		std::vector<std::string> problems;
		//! "OAr" before the named thread's "OHx".
		std::vector<std::string> notes;

		bool ok() const
		{
			return problems.empty();
		}

		//! Every problem and note, for a failure message.
		std::string describe() const;

		//! The stream of the thread with that tid, or null.
		trace::Stream const *streamOf(int64_t tid) const;

		//! The stream holding "6Hm", or null.
		trace::Stream const *mainStream() const;

		//! Events of each code over the whole trace.
		std::map<std::string, size_t> counts() const;
	};

	//! Reads and checks the trace below root.
	Result check(std::string const &root, Options const &options = Options());

	//! The events of a stream without its flush pairs.
	std::vector<trace::Event> withoutFlushes(trace::Stream const &stream);
}

#endif // KORDO_TESTS_INSTRUMENT_LUMO_TRACE_CHECKER_HPP
