#include "ModelCommon.hpp"

#include "Chan.hpp"
#include "Emu.hpp"
#include "Messages.hpp"
#include "Task.hpp"
#include "Value.hpp"

namespace lumoemu {

int model_simple(chan *chans, const char *const *chan_name, const subsystem_entry &entry, const char *unknown)
{
	chan *ch = &chans[(size_t) entry.chan];
	const char *name = chan_name[entry.chan];
	switch (entry.action) {
	case ACT_PUSH:
		if (chan_push(ch, value_int64(entry.value)) != 0) {
			error("simple", "chan_push %s failed", name);
			return -1;
		}
		return 0;
	case ACT_POP:
		if (chan_pop(ch, value_int64(entry.value)) != 0) {
			error("simple", "chan_pop %s failed", name);
			return -1;
		}
		return 0;
	case ACT_SET:
		if (chan_set(ch, value_int64(entry.value)) != 0) {
			error("simple", "chan_set %s failed", name);
			return -1;
		}
		return 0;
	case ACT_IGNORE:
		return 0;
	default:
		error("simple", "%s", unknown);
		return -1;
	}
}

int model_pre_type(emu *e, task_info *info)
{
	const emu_ev *ev = e->ev;
	if (ev->mcv[2] != 'c') {
		error("pre_type", "unexpected event value %c", ev->mcv[2]);
		return -1;
	}
	uint32_t type_id;
	const char *label;
	if (task_type_event_read(ev, "pre_type", &type_id, &label) != 0)
		return -1;
	if (task_type_create(info, type_id, label) != 0) {
		error("pre_type", "task_type_create failed");
		return -1;
	}
	return 0;
}

} // namespace lumoemu
