/*
 * Connects thread channels to tracks, letting a mux pick what a track's own channel shows.
 * track_init comes first, since it names and registers the channel that the connect functions
 * later give the mux as output. Those functions install the select channel before the inputs and
 * set the effective output last, so it stays null if connecting fails. The two selectors at the
 * end are what run and active thread tracks pass to their mux.
 */
#include "Track.hpp"

#include <cstdarg>
#include <cstdio>

#include "Messages.hpp"
#include "ThreadState.hpp"

namespace lumoemu {

namespace {

const char *const suffixes[TRACK_TH_MAX] = {".any", ".run", ".act"};

int track_set_select(track *t, chan *select, mux_select_func_t func, int64_t ninputs)
{
	if (mux_init(&t->m, t->owner, select, &t->ch, func, ninputs) != 0) {
		error("track_set_select", "mux_init failed");
		return -1;
	}
	return 0;
}

int track_set_input(track *t, int64_t key, chan *input)
{
	if (mux_set_input(&t->m, key, input) != 0) {
		error("track_set_input", "mux_add_input failed");
		return -1;
	}
	return 0;
}

int track_th_input_chan(track *t, chan *state, chan *input)
{
	switch (t->mode) {
	// No mux is set up: the output is the tracked channel itself, and the track's own channel
	// stays registered but unconnected.
	case TRACK_TH_ANY:
		t->out = input;
		return 0;
	case TRACK_TH_RUN:
	case TRACK_TH_ACT:
		break;
	default:
		error("track_th_input_chan", "wrong mode");
		return -1;
	}

	mux_select_func_t func = (t->mode == TRACK_TH_RUN) ? thread_select_running : thread_select_active;
	if (track_set_select(t, state, func, 1) != 0) {
		error("track_th_input_chan", "track_select failed");
		return -1;
	}
	if (track_set_input(t, 0, input) != 0) {
		error("track_th_input_chan", "track_add_input failed");
		return -1;
	}
	t->out = &t->ch;
	return 0;
}

// The state of the thread from the select value: 0 with *state set, 1 for
// null, -1 on error.
int select_state(const char *function, mux *m, value selectValue, long long *state)
{
	// The result 1 keeps a null state apart from an error; both selectors turn it into success
	// with no input chosen.
	if (selectValue.type == VALUE_NULL)
		return 1;
	if (selectValue.type != VALUE_INT64) {
		error(function, "expecting NULL or INT64 channel value");
		return -1;
	}
	// Both selectors take inputs[0], so exactly one input must exist.
	if (m->ninputs != 1) {
		error(function, "mux doesn't have one input but %lli", (long long) m->ninputs);
		return -1;
	}
	*state = selectValue.i;
	return 0;
}

} // namespace

const char *track_suffix(int mode)
{
	return (mode >= 0 && mode < TRACK_TH_MAX) ? suffixes[mode] : "";
}

int track_init(track *t, bay *b, int type, int mode, const char *format, ...)
{
	t->type = type;
	t->mode = mode;
	t->owner = b;
	t->out = nullptr;

	va_list args;
	va_start(args, format);
	int n = vsnprintf(t->name, MAX_TRACK_NAME, format, args);
	va_end(args);
	// vsnprintf returns the length the full text would need, so 511 characters pass and 512, which
	// would be cut, fail.
	if (n < 0 || (size_t) n >= MAX_TRACK_NAME) {
		error("track_init", "track name too long");
		return -1;
	}

	chan_init(&t->ch, CHAN_SINGLE, "%s%s", t->name, track_suffix(mode));
	if (bay_register(b, &t->ch) != 0) {
		error("track_init", "bay_register failed");
		return -1;
	}
	return 0;
}

int track_connect_thread(track *t, chan *state, chan *input)
{
	if (track_th_input_chan(t, state, input) != 0) {
		error("track_connect_thread", "track_th_input_chan failed");
		return -1;
	}
	return 0;
}

int track_connect_cpu(track *t, chan *running, chan *const *inputs, int64_t nthreads)
{
	if (t->mode != TRACK_TH_RUN) {
		error("track_connect_cpu", "only TRACK_TH_RUN allowed");
		return -1;
	}
	if (track_set_select(t, running, nullptr, nthreads) != 0) {
		error("track_connect_cpu", "track_select failed");
		return -1;
	}
	for (int64_t i = 0; i < nthreads; i++) {
		// The key is the thread's global index, the same number the running channel holds, so the
		// order of inputs matters.
		if (track_set_input(t, i, inputs[i]) != 0) {
			error("track_connect_cpu", "track_add_input failed");
			return -1;
		}
	}
	t->out = &t->ch;
	return 0;
}

int thread_select_running(mux *m, value selectValue, mux_input **input)
{
	long long state = 0;
	*input = nullptr;
	int result = select_state("thread_select_running", m, selectValue, &state);
	if (result != 0)
		return result < 0 ? -1 : 0;
	if (thread_state_is_running(state))
		*input = &m->inputs[0];
	return 0;
}

int thread_select_active(mux *m, value selectValue, mux_input **input)
{
	long long state = 0;
	*input = nullptr;
	int result = select_state("thread_select_active", m, selectValue, &state);
	if (result != 0)
		return result < 0 ? -1 : 0;
	// For a Cooling thread (4) this picks slot 0, where thread_select_running leaves the input
	// null.
	if (thread_state_is_active(state))
		*input = &m->inputs[0];
	return 0;
}

} // namespace lumoemu
