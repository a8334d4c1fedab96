// The FPGA task-library model 'X': the accelerator events that the
// runtime's FPGA instrumentation records on its own thread, as one stacked
// channel per thread of type 99, with no CPU view.  The channel is
// connected on the first event, so a trace without any has no type 99.

#include <cinttypes>
#include <cstring>

#include "CpuThread.hpp"
#include "DebugMessage.hpp"
#include "Emu.hpp"
#include "Messages.hpp"
#include "ModelCommon.hpp"
#include "Models.hpp"

namespace lumoemu {

namespace {

enum {
	CH_SUBSYSTEM = 0,
	CH_MAX = 1,
};

// The event id whose channel value is the event's 64-bit value.
constexpr uint32_t reverseOffloadId = 85;
constexpr size_t payloadSize = 16;

const char *const chan_name[CH_MAX] = {"subsystem"};
const int chan_stack[CH_MAX] = {1};
const int vsq_type[CH_MAX] = {99};
const char *const vsc_prefix[CH_MAX] = {"FPGA mirtu subsystem"};
// No flags: a repeated value or a 0 fails the replay.
const int vst_flags[CH_MAX] = {0};

const vsc_label subsystem_labels[] = {
	{1, "Waiting for tasks"},
	{2, "Seting lock"},
	{3, "Unseting lock"},
	{5, "Creating task"},
	{78, "Copying in localmem"},
	{79, "Copying out localmem"},
	{80, "Running user task"},
	{6660, "Reverse Offload user task"},
	{0, nullptr},
};
const vsc_label *const vsc_labels[CH_MAX] = {subsystem_labels};

const int th_track[CH_MAX] = {TRACK_TH_ANY};
const int cpu_track[CH_MAX] = {TRACK_TH_RUN};

const vsq_spec mirtu_vsq = {vsq_type, vsc_prefix, vst_flags, vsc_labels};
const model_chan_spec chan_spec = {CH_MAX, "mirtu", chan_name, chan_stack, nullptr, &mirtu_vsq, th_track, cpu_track};
const model_thread_spec th_spec = {make_model_thread<model_thread>, &chan_spec, &model_mirtu};

// The thread set is connected once per run, on the first event.
int connected = 0;

int process_ev(emu *e)
{
	const emu_ev *ev = e->ev;
	if (ev->mcv[1] != 's') {
		error("process_ev", "unknown mirtu event category");
		return -1;
	}
	if (ev->payloadSize != payloadSize) {
		error("process_ev", "payload must be 16 bytes");
		return -1;
	}
	if (ev->mcv[2] != 'e') {
		error("process_ev", "unknown event value");
		return -1;
	}
	uint64_t v;
	uint32_t id;
	uint32_t type;
	memcpy(&v, ev->payload, sizeof(v));
	memcpy(&id, ev->payload + 8, sizeof(id));
	memcpy(&type, ev->payload + 12, sizeof(type));
	int64_t shown = id == reverseOffloadId ? (int64_t) v : (int64_t) id;
	chan *ch = &thread_model<model_thread>(e->th, 'X')->ch[CH_SUBSYSTEM];
	switch (type) {
	case 0:
		if (chan_push(ch, value_int64(shown)) != 0) {
			error("process_ev", "chan_push failed");
			return -1;
		}
		return 0;
	case 1:
		if (chan_pop(ch, value_int64(shown)) != 0) {
			error("process_ev", "chan_pop failed");
			return -1;
		}
		return 0;
	default:
		error("process_ev", "unknown value %lld", (long long) type);
		return -1;
	}
}

} // namespace

int model_mirtu_probe(emu *e)
{
	return model_probe(&model_mirtu, e);
}

int model_mirtu_create(emu *e)
{
	connected = 0;
	return model_channels_create(e, &model_mirtu, &th_spec, nullptr);
}

int model_mirtu_event(emu *e)
{
	if (!connected) {
		if (model_thread_connect(e, &th_spec) != 0) {
			error("mirtu_connect", "model_thread_connect failed");
			error("model_mirtu_event", "mirtu_connect failed");
			return -1;
		}
		connected = 1;
	}
	const char *mcv = e->ev->mcv;
	LUMOEMU_DEBUG("model_mirtu_event", "in mirtu_event");
	LUMOEMU_DEBUG("model_mirtu_event", "got mirtu event %s", mcv);
	if (mcv[0] != 'X') {
		error("model_mirtu_event", "unexpected event model %c", mcv[0]);
		return -1;
	}
	if (process_ev(e) != 0) {
		error("model_mirtu_event", "error processing mirtu event");
		return -1;
	}
	return 0;
}

int model_mirtu_finish(emu *)
{
	return 0;
}

} // namespace lumoemu
