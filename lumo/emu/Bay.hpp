#ifndef LUMO_EMU_BAY_HPP
#define LUMO_EMU_BAY_HPP

// The bay: the registry of every channel, and the propagation of the
// channels changed by one event.
//
// A registered channel reports its clean-to-dirty transition to the bay,
// which appends it to the dirty list.  After each event bay_propagate walks
// that list three times:
//   1. dirty phase (state BAY_PROPAGATING_DIRTY): each channel's enabled
//      dirty callbacks run in enabling order.  They derive other channels
//      (mux and track outputs), which become dirty in turn, join the end of
//      the list and are reached by the same walk.  A channel's dirty
//      callbacks run once per propagation, when the walk reaches it.
//   2. emit phase (BAY_PROPAGATING_EMIT): the emit callbacks (the writers of
//      the visualiser traces) see the final values; no channel may change.
//   3. flush (BAY_FLUSHING): every channel of the list commits its value as
//      its last value and becomes clean.
// Then the list is empty and the bay is ready again.  A failure returns at
// once and leaves the bay as it is: the replay stops.
//
// The dirty list and the callback lists are intrusive, so a propagation
// allocates nothing and costs what the changed channels and their callbacks
// cost, whatever the number of channels.  A callback may enable or disable
// callbacks of any channel but not itself while it runs.
//
// The bay owns its channel records and callbacks; the channels themselves
// belong to their owners and must outlive the bay's use of them.  Nothing is
// unregistered.  Single-threaded.

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Chan.hpp"

namespace lumoemu {

enum bay_state {
	BAY_UNINIT = 0,
	BAY_READY = 1,
	BAY_PROPAGATING_DIRTY = 2,
	BAY_PROPAGATING_EMIT = 3,
	BAY_FLUSHING = 4,
};

enum bay_cb_type {
	BAY_CB_DIRTY = 0,
	BAY_CB_EMIT = 1,
	BAY_CB_MAX = 2,
};

struct bay;
struct bay_chan;

// 0, or non-zero on failure, which fails the propagation.
using bay_cb_func_t = int (*)(chan *ch, void *arg);

struct bay_cb {
	bay_cb_func_t func;
	void *arg;
	bay_chan *bchan;
	int enabled;
	// BAY_CB_DIRTY or BAY_CB_EMIT.
	int type;
	// Links in the channel's list of enabled callbacks of that phase.
	bay_cb *prev;
	bay_cb *next;
};

struct bay_chan {
	chan *ch;
	// Enabled callbacks per phase, in the order they were enabled.
	bay_cb *first[BAY_CB_MAX];
	bay_cb *last[BAY_CB_MAX];
	int ncallbacks[BAY_CB_MAX];
	bay *owner;
	// Next channel of the dirty list; meaningful while the channel is dirty.
	bay_chan *dirty_next;
};

struct bay {
	// Set to BAY_READY by the driver before the models connect.
	int state = BAY_UNINIT;
	std::unordered_map<std::string, bay_chan *> channels;
	bay_chan *dirty_first = nullptr;
	bay_chan *dirty_last = nullptr;
	// The records, in blocks that never move, in the order they were made:
	// the few an event touches then share cache lines and pages instead of
	// lying among the name index's nodes.
	std::vector<std::unique_ptr<bay_chan[]>> chanBlocks;
	size_t chanBlockUsed = 0;
	std::vector<std::unique_ptr<bay_cb[]>> cbBlocks;
	size_t cbBlockUsed = 0;

	bay() = default;
	bay(const bay &) = delete;
	bay &operator=(const bay &) = delete;
};

// Indexes ch by its name and makes the bay its dirty callback (replacing
// any earlier one).  A name registered already fails.  0 or -1.
int bay_register(bay *b, chan *ch);

// A callback of the given phase on the registered channel ch, appended to
// the phase's list when enabled; null after the messages on failure.
bay_cb *bay_add_cb(bay *b, int type, chan *ch, bay_cb_func_t func, void *arg, int enabled);

// Append to or remove from the phase list; enabling an enabled callback or
// disabling a disabled one does nothing.
void bay_enable_cb(bay_cb *cb);
void bay_disable_cb(bay_cb *cb);

// The record of the channel of that name, or null.
bay_chan *find_bay_chan(bay *b, const char *name);

// The three phases over the dirty list.  0 or -1.
int bay_propagate(bay *b);

} // namespace lumoemu

#endif // LUMO_EMU_BAY_HPP
