/*
 * Carries out the steps that several models have in common, as functions that keep no state of
 * their own and work on the emulator, channels, muxes and sort handed to them. The work falls into
 * phases: create registers channels and the breakdown trace, connect joins them into a path,
 * events change channel values, and finish adds labels and row names. Connecting relies on the
 * channels that creation registered. A failure returns -1, and nothing set up before it is undone
 * here.
 */
#include "ModelCommon.hpp"

#include <cstdio>
#include <string>

#include "Breakdown.hpp"
#include "Chan.hpp"
#include "CpuThread.hpp"
#include "Emu.hpp"
#include "Messages.hpp"
#include "Model.hpp"
#include "Recorder.hpp"
#include "Task.hpp"
#include "Value.hpp"
#include "Vsc.hpp"
#include "Vsr.hpp"
#include "Vst.hpp"

namespace lumoemu {

int model_simple(chan *chans, const char *const *chan_name, const subsystem_entry &entry, const char *unknown)
{
	// Only an address is formed here, so a row that ignores its event can carry channel 0 without
	// touching that channel.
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

// The row count is the CPUs less one per loom, which leaves out the virtual CPUs: 10 CPUs in 2
// looms give 8 rows. The sort gets the same count, so a row index is also a sort input index.
int model_breakdown_create(emu *e, const char *name, const char *sort_name, const char *reporter, vsq **q, int64_t *rows,
	    sort *s)
{
	*rows = (int64_t) e->sys.ncpus - (int64_t) e->sys.nlooms;
	*q = recorder_add_vsq(&e->rec, name, *rows);
	if (*q == nullptr) {
		error(reporter, "recorder_add_vsq failed");
		return -1;
	}
	if (sort_init(s, &e->b, *rows, sort_name) != 0) {
		error(reporter, "sort_init failed");
		return -1;
	}
	return 0;
}

// The value goes from out to sort input i, and row i of the trace follows sort output i. A row
// therefore shows the i-th value in sorted order, not the value of one fixed CPU.
int model_breakdown_output(emu *e, vsq *q, sort *s, int64_t i, chan *out, int type)
{
	if (sort_set_input(s, i, out) != 0) {
		error("connect_cpu", "sort_set_input failed");
		return -1;
	}
	if (vst_register(&q->body, i, type, &e->b, &s->outputs[i], VST_SKIPDUP | VST_ZERO) != 0) {
		error("connect_cpu", "vst_register failed");
		return -1;
	}
	return 0;
}

// Prefix "kordo" and gindex 3 give "kordo.cpu3.breakdown.tr" and "kordo.cpu3.breakdown.tri". Both
// must be registered before model_tr_connect uses them as mux outputs.
int model_tr_create(emu *e, chan *trch, chan *trich, const char *prefix, int64_t gindex, const char *reporter)
{
	chan_init(trch, CHAN_SINGLE, "%s.cpu%lli.breakdown.tr", prefix, (long long) gindex);
	if (bay_register(&e->b, trch) != 0) {
		error(reporter, "bay_register tr failed");
		return -1;
	}
	chan_init(trich, CHAN_SINGLE, "%s.cpu%lli.breakdown.tri", prefix, (long long) gindex);
	if (bay_register(&e->b, trich) != 0) {
		error(reporter, "bay_register tri failed");
		return -1;
	}
	return 0;
}

int model_tr_connect(emu *e, mux *tr, mux *tri, chan *trch, chan *trich, chan *subsystem, chan *type, chan *idle,
	    mux_select_func_t select_tr, int64_t unknown)
{
	// The subsystem channel is both the selector and input 0, so select_tr decides from the
	// subsystem's value whether to show that value or the task type.
	if (mux_init(tr, &e->b, subsystem, trch, select_tr, 2) != 0) {
		error("connect_cpu", "mux_init failed");
		return -1;
	}
	if (mux_set_input(tr, 0, subsystem) != 0) {
		error("connect_cpu", "mux_set_input ss failed");
		return -1;
	}
	if (mux_set_input(tr, 1, type) != 0) {
		error("connect_cpu", "mux_set_input tt failed");
		return -1;
	}
	tr->def_value = value_int64(unknown);

	// The second mux is chained to the first through trch: input 0 passes the first one's result
	// on, input 1 replaces it with the idle state.
	if (mux_init(tri, &e->b, idle, trich, select_idle, 2) != 0) {
		error("connect_cpu", "mux_init failed");
		return -1;
	}
	if (mux_set_input(tri, 0, trch) != 0) {
		error("connect_cpu", "mux_set_input tr failed");
		return -1;
	}
	if (mux_set_input(tri, 1, idle) != 0) {
		error("connect_cpu", "mux_set_input idle failed");
		return -1;
	}
	return 0;
}

int model_add_labels(vsc_type *t, const vsc_label *labels, const char *reporter, const char *what)
{
	// The null label ends the list, not the value beside it.
	for (const vsc_label *l = labels; l->label != nullptr; l++) {
		if (vsc_add_value(t, (int) l->value, l->label) == nullptr) {
			if (what != nullptr)
				error(reporter, "vsc_add_value %s failed", what);
			else
				error(reporter, "vsc_add_value failed");
			return -1;
		}
	}
	return 0;
}

// Types from all processes land in the one event type t. Events declare them while the trace is
// read, so this belongs in the finish step.
int model_add_task_types(emu *e, vsc_type *t, task_info *(*info_of)(proc *), const char *reporter)
{
	for (proc *p : e->sys.procs) {
		if (task_create_vsc_types(t, info_of(p)) != 0) {
			error(reporter, "task_create_vsc_types failed");
			return -1;
		}
	}
	return 0;
}

int model_breakdown_rows(vsq *q, int64_t rows, const char *reporter)
{
	for (int64_t j = 0; j < rows; j++) {
		char label[MAX_VSR_LABEL];
		// Numbers run against the row index: with 4 rows, row 0 is CPU 4 and row 3 is CPU 1.
		snprintf(label, sizeof(label), "~CPU %4lli", (long long) (rows - j));
		if (vsr_add(&q->rows, j, label) != 0) {
			error(reporter, "vsr_add failed for %s", label);
			return -1;
		}
	}
	return 0;
}

int model_breakdown_finish(emu *e, vsq *q, int64_t rows, int type, const char *title, const model_label_set *sets,
	    size_t nsets, task_info *(*info_of)(proc *), const char *reporter)
{
	vsc_type *t = vsc_add_type(&q->conf, type, title);
	if (t == nullptr) {
		error(reporter, "vsc_add_type failed");
		return -1;
	}
	for (size_t k = 0; k < nsets; k++)
		if (model_add_labels(t, sets[k].labels, reporter, sets[k].what) != 0)
			return -1;
	if (model_add_task_types(e, t, info_of, reporter) != 0)
		return -1;
	return model_breakdown_rows(q, rows, reporter);
}

int model_end_lint(emu *e, chan *(*subsystem_of)(thread *), const char *what)
{
	int ret = 0;
	// Goes on after a finding, so one run reports all the threads concerned before returning -1.
	for (thread *th : e->sys.threads) {
		int64_t depth = subsystem_of(th)->data.stack.n;
		if (depth != 0) {
			error("end_lint", "thread %d ended with %d stacked %s", th->tid, (int) depth, what);
			ret = -1;
		}
	}
	return ret;
}

namespace {

std::string step_name(const model_spec *model, const char *step)
{
	// For the model named "kordo" and the step "probe" this gives "model_kordo_probe".
	return std::string("model_") + model->name + "_" + step;
}

} // namespace

int model_probe(const model_spec *model, emu *e)
{
	int r = model_version_probe(model, e);
	if (r < 0) {
		error(step_name(model, "probe").c_str(), "model_version_probe failed for %s model", model->name);
		return -1;
	}
	return r;
}

int model_channels_create(emu *e, const model_spec *model, const model_thread_spec *th, const model_cpu_spec *cpu)
{
	if (model_thread_create(e, th) != 0) {
		error(step_name(model, "create").c_str(), "model_thread_init failed");
		return -1;
	}
	// A model without CPU channels passes null and ends after the thread part.
	if (cpu != nullptr && model_cpu_create(e, cpu) != 0) {
		error(step_name(model, "create").c_str(), "model_cpu_init failed");
		return -1;
	}
	return 0;
}

int model_channels_connect(emu *e, const model_spec *model, const model_thread_spec *th, const model_cpu_spec *cpu)
{
	if (model_thread_connect(e, th) != 0) {
		error(step_name(model, "connect").c_str(), "model_thread_connect failed");
		return -1;
	}
	if (cpu != nullptr && model_cpu_connect(e, cpu) != 0) {
		error(step_name(model, "connect").c_str(), "model_cpu_connect failed");
		return -1;
	}
	return 0;
}

} // namespace lumoemu
