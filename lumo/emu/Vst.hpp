#ifndef LUMO_EMU_VST_HPP
#define LUMO_EMU_VST_HPP

// The body of a visualiser trace, "<dir>/<name>.vst": a header and one
// record per emitted value.
//
//   #Vistel (19/01/38 at 03:14):<end time, 20 digits>_ns:0:1:1(<rows>:1)
//   2:0:1:1:<row>:<time>:<type>:<value>
//   ...
//
// Rows count from 1 in the file; times are nanoseconds and never decrease.
// The end time takes 20 digits whatever its value, so the header written at
// open (end time 0) is rewritten in place at close, with the body's time,
// without touching the records.
//
// A channel registered at a (row, type) gets an emit callback in the bay:
// every emission of the channel writes one record, subject to the
// registration's flags.  One channel may be registered in several traces
// and under several pairs; each registration writes its own records.
// Single-threaded.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "Bay.hpp"
#include "OutputFile.hpp"

namespace lumoemu {

enum vst_flag {
	// Write every emission, even when equal to the last written value.
	VST_EMITDUP = 1,
	// Do not write a value equal to the last written value.
	VST_SKIPDUP = 2,
	// Write int64 values plus one.
	VST_NEXT = 4,
	// Allow writing 0 for an int64 value.
	VST_ZERO = 8,
	// Do not write a repeated null; write a repeated non-null value again.
	VST_SKIPDUPNULL = 0x10,
};

struct vst;

// Longest decimal of an int64 ("-9223372036854775808").
constexpr size_t VST_INT_DIGITS = 20;
// The longest record: "2:0:1:1:", four numbers, three ':' and '\n'.
constexpr size_t VST_MAX_RECORD = 8 + 4 * VST_INT_DIGITS + 3 + 1;

struct vst_chan {
	vst *owner;
	chan *ch;
	// As written: the row counted from 1.
	int64_t row;
	int64_t type;
	int flags;
	// The value written last, when has_last.
	value last;
	int has_last;
	// The fixed parts of its records, formatted once: "2:0:1:1:<row>:" and
	// ":<type>:".
	char head[8 + VST_INT_DIGITS + 1];
	uint8_t headLength;
	char typeText[1 + VST_INT_DIGITS + 1];
	uint8_t typeLength;
};

struct vst {
	output_file out;
	std::string path;
	// The time records are written at; starts at 0.
	int64_t time = 0;
	int64_t nrows = 0;
	// The decimal of time, formatted at the first record written at it.
	char timeText[VST_INT_DIGITS] = {};
	uint8_t timeLength = 0;
	bool timeFormatted = false;
	// Records not yet handed to the stream: one copy per record instead of
	// a call into the stream each.
	std::unique_ptr<char[]> pending;
	size_t pendingLength = 0;
	// Registrations by (row from 0, type).
	std::map<std::pair<int64_t, int64_t>, std::unique_ptr<vst_chan>> chans;

	vst() = default;
	vst(const vst &) = delete;
	vst &operator=(const vst &) = delete;
	~vst();
};

// Creates (or empties) "<dir>/<name>.vst" and writes the header with end
// time 0.  0 or -1.
int vst_open(vst *v, int64_t nrows, const char *dir, const char *name);

// Writes ch at row (from 0) and type on each of its emissions.  The pair
// must be new and the flags compatible.  0 or -1.
int vst_register(vst *v, int64_t row, int64_t type, bay *b, chan *ch, int flags);

// The failure of vst_advance: -1.
[[gnu::cold]] int vst_refuse_time(vst *v, int64_t time);

// Moves the body's time forward; a time below it fails.  0 or -1.  Run for
// every trace on every event.
inline int vst_advance(vst *v, int64_t time)
{
	if (time < v->time)
		return vst_refuse_time(v, time);
	if (time != v->time) {
		v->time = time;
		v->timeFormatted = false;
	}
	return 0;
}

// Rewrites the header with the body's time as the end time and closes the
// file.  0 or -1 (a write that was lost).
int vst_close(vst *v);

} // namespace lumoemu

#endif // LUMO_EMU_VST_HPP
