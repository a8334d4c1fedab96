#ifndef LUMO_EMU_MODEL_COMMON_HPP
#define LUMO_EMU_MODEL_COMMON_HPP

// The event handling the tasking models (Kordo, Quav, OpenMP) share: their
// subsystem tables apply one channel action per event, and they all read
// task-type declarations the same way.  What differs between the models (the
// channels, their names, the message naming the model) is passed in.

#include <cstdint>

namespace lumoemu {

struct chan;
struct emu;
struct task_info;

// What a subsystem table entry does to its channel; zero is an unknown event.
enum {
	ACT_PUSH = 1,
	ACT_POP = 2,
	ACT_SET = 3,
	ACT_IGNORE = 4,
};

struct subsystem_entry {
	int32_t chan;
	int32_t action;
	int32_t value;
};

// Applies entry to chans[entry.chan]; failures name the channel by
// chan_name and an unknown action reports unknown.
int model_simple(chan *chans, const char *const *chan_name, const subsystem_entry &entry, const char *unknown);

// Creates the task type the current type-declaration event of e declares in
// info.
int model_pre_type(emu *e, task_info *info);

} // namespace lumoemu

#endif
