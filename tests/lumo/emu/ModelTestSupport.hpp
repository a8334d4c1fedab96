#ifndef KORDO_TESTS_LUMO_EMU_MODEL_TEST_SUPPORT_HPP
#define KORDO_TESTS_LUMO_EMU_MODEL_TEST_SUPPORT_HPP

// Helpers of the tests of the models of outside libraries: threads that
// start on a CPU, typed payloads, and the records of one row and type of a
// written body.

#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lumo/emu/OutputTestSupport.hpp"
#include "lumo/support/TraceWriter.hpp"

namespace modeltest {

using testtrace::Event;
using testtrace::Thread;

inline Event execute(uint64_t clock, int cpu, int tid)
{
	using testtrace::le;
	return testtrace::event("OHx", clock,
		testtrace::fields({le<int32_t>(cpu), le<int32_t>(tid), le<uint64_t>(0)}));
}

// Jumbo data of a type event: the id, then the label and its NUL.
inline std::vector<uint8_t> typeData(uint32_t id, const std::string &label)
{
	std::vector<uint8_t> data = testtrace::le<uint32_t>(id);
	data.insert(data.end(), label.begin(), label.end());
	data.push_back(0);
	return data;
}

inline std::vector<uint8_t> u32s(std::initializer_list<uint32_t> values)
{
	std::vector<uint8_t> out;
	for (uint32_t v : values) {
		std::vector<uint8_t> b = testtrace::le<uint32_t>(v);
		out.insert(out.end(), b.begin(), b.end());
	}
	return out;
}

// A thread requiring the models given, started on CPU cpu at clock 10 and
// ended at clock end, with its events between.
inline Thread modelThread(std::vector<std::pair<std::string, std::string>> require, std::vector<Event> events,
	int tid = 1, int cpu = 0, uint64_t end = 1000)
{
	Thread t;
	t.tid = tid;
	t.cpus = {{0, 0}, {1, 1}};
	t.require = std::move(require);
	t.events.push_back(execute(10, cpu, tid));
	t.events.insert(t.events.end(), events.begin(), events.end());
	t.events.push_back(testtrace::event("OHe", end));
	return t;
}

// (time, value) of every record of one row and type in a body file.
using Records = std::vector<std::pair<int64_t, int64_t>>;

inline Records records(const std::string &vst, int64_t row, int64_t type)
{
	Records out;
	std::istringstream in(readFile(vst));
	for (std::string line; std::getline(in, line);) {
		long long r, t, ty, v;
		if (sscanf(line.c_str(), "2:0:1:1:%lld:%lld:%lld:%lld", &r, &t, &ty, &v) == 4 && r == row && ty == type)
			out.emplace_back(t, v);
	}
	return out;
}

// The block of one event type in an event configuration: from its "0 <type>"
// line to the blank line after it; empty when the type is absent.
inline std::string typeBlock(const std::string &vsc, int type)
{
	std::string text = readFile(vsc);
	std::string head = "\n0 " + std::to_string(type) + " ";
	size_t at = text.find(head);
	if (at == std::string::npos)
		return "";
	at++;
	size_t end = text.find("\n\n", at);
	return text.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
}

} // namespace modeltest

#endif // KORDO_TESTS_LUMO_EMU_MODEL_TEST_SUPPORT_HPP
