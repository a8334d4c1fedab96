#ifndef LUMO_EMU_CPU_THREAD_HPP
#define LUMO_EMU_CPU_THREAD_HPP

// The emulated state of threads and CPUs (System.hpp holds the fields): a
// thread's state and CPU, a CPU's threads and which of them runs, the value
// channels of both, their rows in the visualiser traces "thread" and "cpu",
// and the generic per-model records that models create from a declarative
// channel description.
//
// Thread channels "thread<gindex>.<name>", written to the thread trace:
//   cpu_gindex  type 6  VST_NEXT     the CPU's global index (written + 1)
//   tid_active  type 2               the tid while active, else null
//   state       type 4  VST_SKIPDUP  the state value
// CPU channels "cpu<gindex>.<name>", all ignoring duplicates:
//   nrunning    type 3  VST_ZERO     running threads
//   pid_running type 1               pid of the running thread, or null
//   tid_running type 2               tid of the running thread, or null
//   th_running, th_active            global indices, not written
//
// Every operation returns 0 or -1 after its chain of messages; nothing is
// rolled back.  Single-threaded.

#include <cstddef>
#include <memory>

#include "Recorder.hpp"
#include "System.hpp"
#include "ThreadState.hpp"
#include "Track.hpp"

namespace lumoemu {

struct emu;
struct model_spec;

// Labels of the six thread states, by value.
extern const char *const state_name[];

// A value-label table ends with an entry whose label is null.
struct vsc_label {
	long long value;
	const char *label;
};

// How a model's channels appear in a visualiser trace.
struct vsq_spec {
	// Event type per channel; -1: not declared nor written.
	const int *vsq_type;
	// Title prefix per channel.
	const char *const *vsc_prefix;
	// Body registration flags per channel; null: all 0.
	const int *vst_flags;
	// Value-label table per channel; null, or a null table: none.
	const vsc_label *const *vsc_labels;
};

// The channels of a model's per-thread or per-CPU records.
struct model_chan_spec {
	int nch;
	// The model name in every model.
	const char *prefix;
	const char *const *chan_name;
	// 1: a stack channel, 0: single.
	const int *chan_stack;
	// Null, or 1 per channel that allows duplicates.
	const int *chan_dup;
	const vsq_spec *vsq;
	// Track modes of the thread and the CPU records.
	const int *th_track;
	const int *cpu_track;
};

// The generic beginning of a model's per-thread record; a model derives its
// own record from it.
struct model_thread : model_record {
	const struct model_thread_spec *spec = nullptr;
	emu *e = nullptr;
	std::unique_ptr<chan[]> ch;
	std::unique_ptr<track[]> tracks;
};

// The generic beginning of a model's per-CPU record: a CPU has tracks of
// the threads' channels, no channels of its own.
struct model_cpu : model_record {
	const struct model_cpu_spec *spec = nullptr;
	emu *e = nullptr;
	std::unique_ptr<track[]> tracks;
};

struct model_thread_spec {
	// Makes the model's zero-filled record (in place of a size: records hold
	// channels and tracks, which are objects).
	model_thread *(*make)();
	const model_chan_spec *chan;
	const model_spec *model;
};

struct model_cpu_spec {
	model_cpu *(*make)();
	const model_chan_spec *chan;
	const model_spec *model;
};

template <typename T>
model_thread *make_model_thread()
{
	return new T();
}

template <typename T>
model_cpu *make_model_cpu()
{
	return new T();
}

// The record of model id of a thread or CPU, or null.
template <typename T>
T *thread_model(thread *th, int id)
{
	return static_cast<T *>(th->model[(unsigned char) id].get());
}

template <typename T>
T *cpu_model(cpu *c, int id)
{
	return static_cast<T *>(c->model[(unsigned char) id].get());
}

int thread_set_state(thread *th, int state);
int thread_migrate_cpu(thread *th, cpu *c);
// Places a thread that has no CPU on c, or takes its CPU away; the CPU's
// lists are the caller's business.
int thread_set_cpu(thread *th, cpu *c);
int thread_unset_cpu(thread *th);

int cpu_update(cpu *c);
int cpu_add_thread(cpu *c, thread *th);
int cpu_remove_thread(cpu *c, thread *th);
int cpu_migrate_thread(cpu *c, thread *th, cpu *newcpu);

// Initialise the channels of one finished thread or CPU, and of every one of
// the system in global order.
int thread_init_end(thread *th);
int cpu_init_end(cpu *c);
int system_init_end_emulation(system &sys);

int thread_connect(thread *th, bay *b, recorder *rec);
// Opens the "cpu" and "thread" traces, connects and labels every thread and
// CPU and declares the thread event types.
int system_connect(system &sys, bay *b, recorder *rec);

int model_thread_create(emu *e, const model_thread_spec *spec);
int model_cpu_create(emu *e, const model_cpu_spec *spec);
int model_thread_connect(emu *e, const model_thread_spec *spec);
int model_cpu_connect(emu *e, const model_cpu_spec *spec);

// Declares the event type of channel i (unless -1) titled "<prefix> <mode
// suffix>" with its value labels.
int create_type(const vsq_spec *spec, vsc *conf, int i, int mode);

} // namespace lumoemu

#endif // LUMO_EMU_CPU_THREAD_HPP
