/*
 * Reads a trace directory into streams of events and adds one line of text to the result for each
 * broken promise. Each stream is first checked alone, against a fixed table of codes and a table
 * of enter/exit pairs, and this pass also collects the types, tasks, thread tags and start clocks
 * it meets. A second pass compares what was collected, so it must run after the last stream has
 * been seen. The main thread's CPU list is checked last. Checking goes on after most problems, so
 * one fault in a trace can give several lines.
 */
#include "TraceChecker.hpp"

#include <set>
#include <sstream>
#include <utility>

namespace TraceCheck {
	namespace {
		// Payload sizes: int32/uint32 4 bytes, int64/uint64 8.
		std::vector<Code> const allCodes = {
			// liblumo's own.
			{"OF[", 0, 0}, {"OF]", 0, 0},
			{"OM[", 1, 12}, {"OM]", 1, 12}, {"OM=", 1, 12},
			// Threads and CPUs.
			{"OHx", 1, 16}, {"OHe", 1, 0}, {"OHC", 1, 12}, {"OHp", 1, 0}, {"OHr", 1, 0},
			{"OHc", 1, 0}, {"OAr", 1, 8}, {"OB.", 1, 0},
			// Thread kinds.
			{"6Hm", 1, 0}, {"6HM", 1, 0}, {"6Hw", 1, 0}, {"6HW", 1, 0}, {"6Hl", 1, 0}, {"6HL", 1, 0},
			// Workers.
			{"6W[", 2, 0}, {"6W]", 2, 0}, {"6Wt", 2, 0}, {"6WT", 2, 0}, {"6Ww", 2, 0}, {"6WW", 2, 0},
			{"6Ws", 2, 0}, {"6WS", 2, 0}, {"6Wr", 2, 0}, {"6WR", 2, 0}, {"6Wg", 2, 0}, {"6WG", 2, 0},
			{"6W*", 2, 4}, {"6Pp", 2, 0}, {"6Pr", 2, 0}, {"6Pa", 2, 0},
			// Scheduler.
			{"6Sp", 3, 0}, {"6SP", 3, 0}, {"6S[", 2, 0}, {"6S]", 2, 0}, {"6Sr", 2, 0}, {"6Ss", 2, 0},
			{"6S@", 2, 0}, {"6Sa", 3, 0}, {"6SA", 3, 0},
			// Tasks.
			{"6U[", 2, 0}, {"6U]", 2, 0}, {"6F[", 2, 0}, {"6F]", 2, 0}, {"6C[", 2, 0}, {"6C]", 2, 0},
			{"6Tc", 1, 8}, {"6Tx", 1, 4}, {"6Te", 1, 4}, {"6Tp", 1, 4}, {"6Tr", 1, 4},
			{"6t[", 2, 0}, {"6t]", 2, 0},
			{"6Bb", 2, 0}, {"6BB", 2, 0}, {"6Bu", 2, 0}, {"6BU", 2, 0}, {"6Bw", 2, 0}, {"6BW", 2, 0},
			{"6Bf", 2, 0}, {"6BF", 2, 0},
			// Dependencies and the allocator.
			{"6Dr", 2, 0}, {"6DR", 2, 0}, {"6Du", 2, 0}, {"6DU", 2, 0},
			{"6Ma", 3, 0}, {"6MA", 3, 0}, {"6Mf", 3, 0}, {"6MF", 3, 0},
			// Declarations and FPGA events.
			{"6Yc", 1, -1}, {"Xse", 1, 16}, {"OU[", 1, 0}, {"OU]", 1, 0},
		};

		// Enter/exit pairs that must balance on one thread.
		std::vector<std::pair<std::string, std::string>> const pairs = {
			{"6Hm", "6HM"}, {"6Hw", "6HW"}, {"6Hl", "6HL"},
			{"6W[", "6W]"}, {"6Wt", "6WT"}, {"6Ww", "6WW"}, {"6Ws", "6WS"}, {"6Wr", "6WR"}, {"6Wg", "6WG"},
			{"6Sp", "6SP"}, {"6S[", "6S]"}, {"6Sa", "6SA"},
			{"6U[", "6U]"}, {"6F[", "6F]"}, {"6C[", "6C]"}, {"6t[", "6t]"},
			{"6Bb", "6BB"}, {"6Bu", "6BU"}, {"6Bw", "6BW"}, {"6Bf", "6BF"}, {"6Tp", "6Tr"},
			{"6Dr", "6DR"}, {"6Du", "6DU"}, {"6Ma", "6MA"}, {"6Mf", "6MF"},
			{"OM[", "OM]"}, {"OU[", "OU]"},
		};

		// Either half matches by itself, so withoutFlushes also drops a half whose partner is
		// absent. That is why the pairing is checked on the raw events, in checkPayloads.
		bool isFlush(trace::Event const &event)
		{
			return event.mcv == "OF[" || event.mcv == "OF]";
		}

		std::string where(trace::Stream const &stream)
		{
			return stream.relativeDir;
		}

		// The code comes last, so text that a caller appends follows it directly, as in "6Tx:
		// payload of 8 bytes", which the tests search for.
		std::string where(trace::Stream const &stream, trace::Event const &event)
		{
			std::ostringstream text;
			text << stream.relativeDir << " @" << event.offset << " " << event.mcv;
			return text.str();
		}

		// A required model's version, or "" when it is not required.
		std::string required(trace::Stream const &stream, char const *model)
		{
			// An absent requirement gives "" and one of another type gives "(not a string)". Both
			// differ from any version the callers compare with, and the message then shows which
			// of the two it was.
			auto const &lumo = stream.metadata["lumo"];
			if (!lumo.is_object() || !lumo.contains("require") || !lumo["require"].contains(model))
				return "";
			auto const &version = lumo["require"][model];
			return version.is_string() ? version.get<std::string>() : "(not a string)";
		}

		// Falls back to 0 when the metadata has no integer tid. The folder check then looks for
		// "thread.0", and streamOf(0) finds such a stream.
		int64_t tidOf(trace::Stream const &stream)
		{
			auto const &lumo = stream.metadata["lumo"];
			if (lumo.is_object() && lumo.contains("tid") && lumo["tid"].is_number_integer())
				return lumo["tid"].get<int64_t>();
			return 0;
		}

		// Keeps references to the options and the result, so both must outlive it. The maps fill
		// up during run() and are not cleared, so an object is good for one run: a second would
		// report the same types and tasks as declared or created again.
		class Checker {
			Options const &_options;
			Result &_result;

			// Across streams.
			std::map<uint32_t, uint64_t> _typeDeclared; // type id -> clock of its "6Yc"
			// Holds the place as text, because the pass across streams reports on a task when its
			// event and stream are no longer at hand.
			struct Created {
				uint32_t type;
				uint64_t clock;
				std::string where;
			};
			std::map<uint32_t, Created> _created;
			// Number of "6Tx" events per task over all streams, so a body that runs on two
			// different threads is counted twice.
			std::map<uint32_t, int> _executed;
			std::map<uint32_t, int> _ended;
			// A list per tag rather than one stream, so that two threads starting with the same
			// tag can be seen and counted.
			std::map<uint64_t, std::vector<size_t>> _startTags; // OHx tag -> streams
			struct Creation {
				uint64_t tag;
				size_t stream;
				std::string where;
			};
			std::vector<Creation> _creations;
			struct Binding {
				int32_t tid;
				uint64_t clock;
				std::string where;
			};
			std::vector<Binding> _bindings;
			// Filled only from an "OHx" that is the first event of its stream, flushes apart.
			std::map<int64_t, uint64_t> _startClock; // tid -> clock of its "OHx"

			void problem(std::string const &text)
			{
				_result.problems.push_back(text);
			}

			// Takes the events without flush pairs. It also runs for a stream that has no other
			// events, so the metadata is checked at level 0 too.
			void checkMetadata(trace::Stream const &stream, std::vector<trace::Event> const &events)
			{
				bool runtime = false;
				bool fpga = false;
				// The first character of a code tells its model here: '6' marks a runtime event
				// and 'X' an FPGA event.
				for (trace::Event const &event : events) {
					if (event.mcv[0] == '6')
						runtime = true;
					if (event.mcv[0] == 'X')
						fpga = true;
				}
				if (required(stream, "lumo") != "1.1.0")
					problem(where(stream) + ": requires lumo '" + required(stream, "lumo") + "', not 1.1.0");
				// A thread of the runtime requires kordo; only the FPGA
				// instrumentation threads write no runtime event and
				// require mirtu instead.
				const bool fpgaThread = !runtime && required(stream, "mirtu") != "";
				// A stream without runtime events is excused from kordo only if it requires mirtu.
				// One that requires neither is still reported, even when it is empty.
				if (!fpgaThread && required(stream, "kordo") != "1.1.0")
					problem(where(stream) + ": requires kordo '" + required(stream, "kordo") + "', not 1.1.0");
				if (fpga && required(stream, "mirtu") != "1.0.0")
					problem(where(stream) + ": writes FPGA events but requires mirtu '" + required(stream, "mirtu") + "'");
				auto const &lumo = stream.metadata["lumo"];
				if (!lumo.is_object() || !lumo.contains("finished") || lumo["finished"] != 1)
					problem(where(stream) + ": not finished (no \"lumo.finished\" 1)");
				const std::string name = "thread." + std::to_string(tidOf(stream));
				// Compares the end of the folder's path, so tid 101 needs a path ending in
				// "thread.101". The length is tested first because the unsigned subtraction would
				// wrap around for a shorter path.
				if (stream.relativeDir.size() < name.size()
					|| stream.relativeDir.compare(stream.relativeDir.size() - name.size(), name.size(), name) != 0)
					problem(where(stream) + ": metadata tid " + std::to_string(tidOf(stream)) + " is not its folder's");
			}

			void checkPayloads(trace::Stream const &stream)
			{
				// Walks the raw events, flushes included, since only there can "OF[" and "OF]" be
				// seen side by side.
				for (size_t i = 0; i < stream.events.size(); i++) {
					trace::Event const &event = stream.events[i];
					Code const *code = findCode(event.mcv);
					if (code == nullptr) {
						problem(where(stream, event) + ": unknown code");
						continue;
					}
					if (code->level > _options.level)
						problem(where(stream, event) + ": a level " + std::to_string(code->level) + " event at level "
							+ std::to_string(_options.level));
					// A table size of -1 asks for a jumbo event of whatever size. Other entries
					// ask for a plain event of exactly that size, so a "6Tx" with 8 bytes fails
					// against its 4.
					if ((code->payload < 0) != event.jumbo
						|| (code->payload >= 0 && event.payload.size() != (size_t) code->payload)) {
						problem(where(stream, event) + ": payload of " + std::to_string(event.payload.size())
							+ (event.jumbo ? " jumbo" : "") + " bytes");
					}
					// The test for the last event comes first, as it keeps the look at the next
					// event within the vector. An "OF[" that ends the stream is thus a problem
					// too.
					if (event.mcv == "OF[" && (i + 1 == stream.events.size() || stream.events[i + 1].mcv != "OF]"))
						problem(where(stream, event) + ": not followed by \"OF]\"");
					if (event.mcv == "OF]" && (i == 0 || stream.events[i - 1].mcv != "OF["))
						problem(where(stream, event) + ": not after \"OF[\"");
				}
			}

			template <typename T>
			static T field(trace::Event const &event, size_t at)
			{
				return event.template field<T>(at);
			}

			void checkStream(size_t index)
			{
				trace::Stream const &stream = _result.streams[index];
				checkPayloads(stream);
				std::vector<trace::Event> events = withoutFlushes(stream);
				checkMetadata(stream, events);
				// Only flushes, or nothing at all, is what level 0 promises. The return is needed
				// at every level, because front() and back() below require at least one event.
				if (events.empty()) {
					if (_options.level > 0)
						problem(where(stream) + ": no events");
					return;
				}
				if (events.front().mcv != "OHx")
					problem(where(stream, events.front()) + ": the stream does not start with \"OHx\"");
				if (events.back().mcv != "OHe")
					problem(where(stream, events.back()) + ": the stream does not end with \"OHe\"");

				// Open enters per enter code. The count may exceed 1, so a pair may nest within
				// itself, and different pairs are not checked against each other.
				std::map<std::string, int> depth;
				std::map<std::string, std::string> enterOf;
				for (auto const &pair : pairs)
					enterOf[pair.second] = pair.first;
				std::vector<uint32_t> bodies;
				for (size_t i = 0; i < events.size(); i++) {
					trace::Event const &event = events[i];
					Code const *code = findCode(event.mcv);
					// Skipping keeps the field reads below inside the payload. A skipped event
					// also leaves no trace in the counts: after a "6Tx" of the wrong size, its
					// "6Te" is reported as ending a task that is not running.
					if (code == nullptr || (code->payload >= 0 && event.payload.size() != (size_t) code->payload))
						continue; // reported above
					auto exit = enterOf.find(event.mcv);
					if (exit != enterOf.end()) {
						if (--depth[exit->second] < 0) {
							problem(where(stream, event) + ": exit without its \"" + exit->second + "\"");
							// Back to 0, so a stray exit costs one report and does not swallow a
							// later enter. Exit, enter, exit counts -1 (set to 0), 1, 0 and gives
							// a single problem.
							depth[exit->second] = 0;
						}
					} else {
						for (auto const &pair : pairs) {
							if (pair.first == event.mcv)
								depth[event.mcv]++;
						}
					}

					if (event.mcv == "OHx") {
						if (i != 0)
							problem(where(stream, event) + ": a second \"OHx\"");
						else {
							// The tag is at byte 8, after two fields of 4 bytes. Only an "OHx" in
							// first place is recorded, so a later one can neither add a tag nor
							// move the start clock.
							_startTags[field<uint64_t>(event, 8)].push_back(index);
							_startClock[tidOf(stream)] = event.clock;
						}
					} else if (event.mcv == "OHe" && i + 1 != events.size()) {
						problem(where(stream, event) + ": events after \"OHe\"");
					} else if (event.mcv == "OHC") {
						// Only stored for now, because the stream that starts with this tag may
						// not have been visited yet.
						_creations.push_back({field<uint64_t>(event, 4), index, where(stream, event)});
					} else if (event.mcv == "OAr") {
						_bindings.push_back({field<int32_t>(event, 4), event.clock, where(stream, event)});
					} else if (event.mcv == "6Yc") {
						// Four bytes of type id and at least the terminator make 5, so the id can
						// be read once this test has passed. A declaration that fails it is not
						// recorded, and tasks of its type are then reported as well.
						if (event.payload.size() < 5 || event.payload.back() != '\0') {
							problem(where(stream, event) + ": the label is not terminated");
							continue;
						}
						const uint32_t type = field<uint32_t>(event, 0);
						if (type == 0)
							problem(where(stream, event) + ": declares type 0");
						// emplace keeps the entry already present, so the clock compared later is
						// that of the declaration met first in stream order.
						if (!_typeDeclared.emplace(type, event.clock).second)
							problem(where(stream, event) + ": type " + std::to_string(type) + " declared again");
					} else if (event.mcv == "6Tc") {
						const uint32_t task = field<uint32_t>(event, 0);
						Created created{field<uint32_t>(event, 4), event.clock, where(stream, event)};
						if (task == 0)
							problem(where(stream, event) + ": task id 0");
						if (!_created.emplace(task, created).second)
							problem(where(stream, event) + ": task " + std::to_string(task) + " created again");
					} else if (event.mcv == "6Tx") {
						const uint32_t task = field<uint32_t>(event, 0);
						// "6t[" is a level 2 code while "6Tx" is level 1, so the bracket can be
						// demanded only from level 2 up. Flush pairs are already gone from events,
						// so one in between does not matter.
						if (_options.level >= 2 && (i == 0 || events[i - 1].mcv != "6t["))
							problem(where(stream, event) + ": not right after \"6t[\"");
						// Equal to 2 rather than above 1, so a task that runs three times is still
						// reported once.
						if (++_executed[task] == 2)
							problem(where(stream, event) + ": task " + std::to_string(task) + " runs again");
						bodies.push_back(task);
					} else if (event.mcv == "6Te") {
						const uint32_t task = field<uint32_t>(event, 0);
						if (_options.level >= 2 && (i + 1 == events.size() || events[i + 1].mcv != "6t]"))
							problem(where(stream, event) + ": not right before \"6t]\"");
						// On a mismatch the stack stays as it is, so the running task can still
						// end properly. With task 1 running, a "6Te" of 2 is a problem and a
						// following "6Te" of 1 is not.
						if (bodies.empty() || bodies.back() != task)
							problem(where(stream, event) + ": ends task " + std::to_string(task) + ", not the running one");
						else
							bodies.pop_back();
						++_ended[task];
					}
				}
				// Counts cannot be negative here, as stray exits were set back to 0. What remains
				// is the number of enters without an exit.
				for (auto const &entry : depth) {
					if (entry.second != 0)
						problem(where(stream) + ": \"" + entry.first + "\" left open " + std::to_string(entry.second) + " time(s)");
				}
			}

			void checkAcrossStreams()
			{
				for (auto const &entry : _created) {
					const uint32_t type = entry.second.type;
					// Type 0 is tested ahead of the lookup's outcome, so it is a problem even if a
					// "6Yc" declared it. Equal clocks pass, since only a declaration later than
					// the creation is out of order.
					auto declared = _typeDeclared.find(type);
					if (type == 0)
						problem(entry.second.where + ": task " + std::to_string(entry.first) + " of undeclared type 0");
					else if (declared == _typeDeclared.end())
						problem(entry.second.where + ": type " + std::to_string(type) + " never declared");
					else if (declared->second > entry.second.clock)
						problem(entry.second.where + ": created before the \"6Yc\" of its type " + std::to_string(type));
				}
				// Works from the tasks that ran, so a task that was created but never ran is not
				// reported here.
				for (auto const &entry : _executed) {
					if (_options.wholeRun && _created.count(entry.first) == 0)
						problem("task " + std::to_string(entry.first) + " runs but was never created");
				}
				for (Creation const &creation : _creations) {
					auto started = _startTags.find(creation.tag);
					// Leaves out the creator's own stream. If tag 7 starts streams 1 and 2 and
					// stream 0 created it, this gives 2, and an unknown tag leaves 0; both are
					// problems.
					size_t others = 0;
					if (started != _startTags.end()) {
						for (size_t stream : started->second)
							others += (stream != creation.stream);
					}
					if (others != 1)
						problem(creation.where + ": its tag starts " + std::to_string(others) + " other threads, not one");
				}
				// A binding to a thread with no recorded start is passed over, since there is no
				// clock to compare.
				for (Binding const &binding : _bindings) {
					auto started = _startClock.find(binding.tid);
					if (started != _startClock.end() && started->second > binding.clock)
						_result.notes.push_back(binding.where + ": binds thread " + std::to_string(binding.tid) + " before its \"OHx\"");
				}
			}

			void checkMainThread()
			{
				size_t mains = 0;
				for (trace::Stream const &stream : _result.streams) {
					for (trace::Event const &event : stream.events)
						mains += (event.mcv == "6Hm");
				}
				// The main thread is known by "6Hm", a level 1 code, so at level 0 there is none
				// to look for.
				if (_options.level == 0)
					return;
				if (mains != 1) {
					problem(std::to_string(mains) + " main threads (\"6Hm\"), not one");
					return;
				}
				if (!_options.wholeRun)
					return;
				// mainStream() cannot be null here: the count above found exactly one "6Hm", and
				// anything else has already returned.
				trace::Stream const &main = *_result.mainStream();
				auto const &lumo = main.metadata["lumo"];
				if (!lumo.contains("loom_cpus") || !lumo["loom_cpus"].is_array() || lumo["loom_cpus"].empty()) {
					problem(where(main) + ": the main thread lists no CPUs");
					return;
				}
				std::vector<int64_t> listed;
				std::set<int64_t> distinct;
				for (size_t i = 0; i < lumo["loom_cpus"].size(); i++) {
					// Entry i must carry index i, so the list has to be in index order without
					// gaps. The first bad entry ends the check, so a partial list is never
					// compared with the expected one.
					auto const &cpu = lumo["loom_cpus"][i];
					if (!cpu.contains("index") || cpu["index"] != (int64_t) i || !cpu.contains("phyid")
						|| !cpu["phyid"].is_number_integer() || cpu["phyid"].get<int64_t>() < 0) {
						problem(where(main) + ": CPU entry " + std::to_string(i) + " is " + cpu.dump());
						return;
					}
					listed.push_back(cpu["phyid"].get<int64_t>());
					if (!distinct.insert(listed.back()).second)
						problem(where(main) + ": system CPU " + std::to_string(listed.back()) + " listed twice");
				}
				// Order counts: with 3, 5 expected, a list of 5, 3 is a problem.
				if (!_options.expectedCpus.empty() && listed != _options.expectedCpus) {
					std::ostringstream text;
					text << where(main) << ": lists the CPUs";
					for (int64_t cpu : listed)
						text << " " << cpu;
					text << ", not";
					for (int64_t cpu : _options.expectedCpus)
						text << " " << cpu;
					problem(text.str());
				}
			}

		public:
			Checker(Options const &options, Result &result) :
				_options(options),
				_result(result)
			{
			}

			// A trace without streams stops at once, which avoids a second report about the absent
			// main thread.
			void run()
			{
				if (_result.streams.empty()) {
					problem("no streams");
					return;
				}
				for (size_t i = 0; i < _result.streams.size(); i++)
					checkStream(i);
				checkAcrossStreams();
				checkMainThread();
			}
		};
	}

	std::vector<Code> const &codes()
	{
		return allCodes;
	}

	// Searches the table from the front. The entry returned belongs to a constant table, so the
	// pointer stays good while the program runs.
	Code const *findCode(std::string const &mcv)
	{
		for (Code const &code : allCodes) {
			if (mcv == code.mcv)
				return &code;
		}
		return nullptr;
	}

	// Returns copies in their original order, so events that were separated only by a flush become
	// neighbours. The checks on what comes right before or after a body rely on this.
	std::vector<trace::Event> withoutFlushes(trace::Stream const &stream)
	{
		std::vector<trace::Event> events;
		for (trace::Event const &event : stream.events) {
			if (!isFlush(event))
				events.push_back(event);
		}
		return events;
	}

	std::string Result::describe() const
	{
		std::ostringstream text;
		for (std::string const &problem : problems)
			text << "problem: " << problem << "\n";
		for (std::string const &note : notes)
			text << "note: " << note << "\n";
		return text.str();
	}

	// Gives the first match, as a pointer into this result's own streams: it must not be used
	// after the result is gone or its streams have changed.
	trace::Stream const *Result::streamOf(int64_t tid) const
	{
		for (trace::Stream const &stream : streams) {
			if (tidOf(stream) == tid)
				return &stream;
		}
		return nullptr;
	}

	trace::Stream const *Result::mainStream() const
	{
		for (trace::Stream const &stream : streams) {
			for (trace::Event const &event : stream.events) {
				if (event.mcv == "6Hm")
					return &stream;
			}
		}
		return nullptr;
	}

	// Counts the raw events, flushes included. A code that never occurs has no entry.
	std::map<std::string, size_t> Result::counts() const
	{
		std::map<std::string, size_t> counts;
		for (trace::Stream const &stream : streams) {
			for (trace::Event const &event : stream.events)
				counts[event.mcv]++;
		}
		return counts;
	}

	Result check(std::string const &root, Options const &options)
	{
		Result result;
		// A trace that cannot be read gives a result with one problem and no streams instead of an
		// exception, so callers need to look only at ok(). A format error supplies its own text,
		// while other errors get the root added.
		try {
			result.streams = trace::readTrace(root);
		} catch (trace::FormatError const &error) {
			result.problems.push_back(error.what());
			return result;
		} catch (std::exception const &error) {
			result.problems.push_back(std::string("cannot read ") + root + ": " + error.what());
			return result;
		}
		Checker(options, result).run();
		return result;
	}
}
