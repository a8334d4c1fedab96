#ifndef LUMO_EMU_MODEL_COMMON_HPP
#define LUMO_EMU_MODEL_COMMON_HPP

// The event handling the tasking models (Kordo, Quav, OpenMP) share: their
// subsystem tables apply one channel action per event, and they all read
// task-type declarations the same way.  What differs between the models (the
// channels, their names, the message naming the model) is passed in.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "Mux.hpp"

namespace lumoemu {

struct chan;
struct emu;
struct model_cpu_spec;
struct model_spec;
struct model_thread_spec;
struct proc;
struct sort;
struct task_info;
struct thread;
struct vsc_label;
struct vsc_type;
struct vsq;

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

// A set of event categories, tested with one indexed read: the models test
// every event against theirs.
struct category_set {
	bool has[256] = {};

	constexpr category_set(std::initializer_list<char> categories)
	{
		for (char c : categories)
			has[(unsigned char) c] = true;
	}

	constexpr bool contains(char c) const
	{
		return has[(unsigned char) c];
	}
};

// Applies entry to chans[entry.chan]; failures name the channel by
// chan_name and an unknown action reports unknown.
int model_simple(chan *chans, const char *const *chan_name, const subsystem_entry &entry, const char *unknown);

// Creates the task type the current type-declaration event of e declares in
// info.
int model_pre_type(emu *e, task_info *info);

// ---- The per-CPU breakdown ----
//
// Failures name reporter, the model's function that asked.

// Adds the breakdown trace name with one row per physical CPU and the sort
// that orders its rows.
int model_breakdown_create(emu *e, const char *name, const char *sort_name, const char *reporter, vsq **q, int64_t *rows,
	    sort *s);

// Feeds out into row i of q through s, as the event type type.
int model_breakdown_output(emu *e, vsq *q, sort *s, int64_t i, chan *out, int type);

// Adds labels to t; a failure names what, when given.
int model_add_labels(vsc_type *t, const vsc_label *labels, const char *reporter, const char *what);

// Adds the task types of every process to t.
int model_add_task_types(emu *e, vsc_type *t, task_info *(*info_of)(proc *), const char *reporter);

// Names the rows of the breakdown trace q, the last CPU first.
int model_breakdown_rows(vsq *q, int64_t rows, const char *reporter);

// One set of labels of the breakdown's event type; what names it in a failure.
struct model_label_set {
	const vsc_label *labels;
	const char *what;
};

// Completes the breakdown trace q: its event type type titled title, with the
// label sets and every process's task types, and its row names.
int model_breakdown_finish(emu *e, vsq *q, int64_t rows, int type, const char *title, const model_label_set *sets,
	    size_t nsets, task_info *(*info_of)(proc *), const char *reporter);

// A Kordo or Quav CPU's breakdown row takes two muxes: tr shows the subsystem,
// or the task type when select_tr picks it (unknown when neither), and tri
// shows the idle state over tr's output trch, into trich.  create registers
// trch and trich, named after the model's prefix.
int model_tr_create(emu *e, chan *trch, chan *trich, const char *prefix, int64_t gindex, const char *reporter);
int model_tr_connect(emu *e, mux *tr, mux *tri, chan *trch, chan *trich, chan *subsystem, chan *type, chan *idle,
	    mux_select_func_t select_tr, int64_t unknown);

// Reports every thread whose subsystem channel still holds a stack; what
// names the stacked entries.
int model_end_lint(emu *e, chan *(*subsystem_of)(thread *), const char *what);

// The steps every model's probe, create and connect begin with, each
// failure reported as "model_<name>_<step>": the version probe (answering
// its result), and the thread and CPU channels (cpu may be null for a model
// with thread channels only).
int model_probe(const model_spec *model, emu *e);
int model_channels_create(emu *e, const model_spec *model, const model_thread_spec *th, const model_cpu_spec *cpu);
int model_channels_connect(emu *e, const model_spec *model, const model_thread_spec *th, const model_cpu_spec *cpu);

} // namespace lumoemu

#endif
