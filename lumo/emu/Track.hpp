#ifndef LUMO_EMU_TRACK_HPP
#define LUMO_EMU_TRACK_HPP

// A track shows a channel of a thread depending on the thread's state:
//   TRACK_TH_ANY ".any"  the channel itself, unchanged;
//   TRACK_TH_RUN ".run"  the channel while the thread is Running, else null;
//                        on a CPU, the channel of the thread running there;
//   TRACK_TH_ACT ".act"  the channel while the thread is active (Running,
//                        Cooling or Warming), else null.
// Run and active thread tracks are a mux of one input selected by the
// thread's state channel; a CPU track is a mux over every thread's channel
// selected by the CPU's running-thread channel (the running thread's global
// index, or null).  The effective output is what the visualiser traces
// register: the track's own channel, or in mode any the tracked channel.
//
// The track's own channel lives inside it: a track must not move once
// initialised.  Single-threaded.

#include <cstdint>

#include "Mux.hpp"

namespace lumoemu {

enum track_type {
	TRACK_TYPE_TH = 0,
};

enum track_mode {
	TRACK_TH_ANY = 0,
	TRACK_TH_RUN = 1,
	TRACK_TH_ACT = 2,
	TRACK_TH_MAX = 3,
};

// Name buffer; a name holds at most 511 characters.
constexpr size_t MAX_TRACK_NAME = 512;

struct track {
	int type = TRACK_TYPE_TH;
	int mode = TRACK_TH_ANY;
	char name[MAX_TRACK_NAME] = {};
	bay *owner = nullptr;
	// Named the track's name and the mode's suffix, registered in the bay.
	chan ch;
	// ch, or the tracked channel in mode any; null until connected.
	chan *out = nullptr;
	mux m;
};

// The suffix of the output's name: ".any", ".run", ".act"; "" for any other
// mode.
const char *track_suffix(int mode);

// Names the track from the format and registers its output channel in b.
// 0 or -1.
int track_init(track *t, bay *b, int type, int mode, const char *format, ...)
	__attribute__((format(printf, 5, 6)));

// Makes the track follow input, a channel of one thread, according to its
// mode; state is that thread's "state" channel (registered in the same
// bay).  0 or -1.
int track_connect_thread(track *t, chan *state, chan *input);

// Makes a TRACK_TH_RUN track of a CPU show the channel of the thread running
// there: running is the CPU's running-thread channel, and inputs[i] the
// channel of the thread whose global index is i (nthreads of them).  0 or
// -1.
int track_connect_cpu(track *t, chan *running, chan *const *inputs, int64_t nthreads);

inline chan *track_get_output(track *t)
{
	return t->out;
}

// The selectors of run and active thread tracks: the select value is the
// thread's state; slot 0 is chosen while the thread is running (active),
// none otherwise.  0 or -1.
int thread_select_running(mux *m, value selectValue, mux_input **input);
int thread_select_active(mux *m, value selectValue, mux_input **input);

} // namespace lumoemu

#endif // LUMO_EMU_TRACK_HPP
