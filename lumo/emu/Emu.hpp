#ifndef LUMO_EMU_EMU_HPP
#define LUMO_EMU_EMU_HPP

// The emulator of one run: the arguments, the loaded trace and its system,
// the player, the model registry, the channel bay and the recorder of the
// visualiser traces.  The driver runs, in order:
//   emu_init     arguments, trace, system, recorder, system connection,
//                player, models (register, probe, create), statistics;
//   emu_connect  the models' connect operations, then one propagation;
//   emu_step     once per event, while the run flag is set;
//   emu_finish   the models' finish operations, then the traces are closed.
// Single-threaded; the only asynchronous entry is the SIGINT handler, which
// clears the run flag.

#include <csignal>
#include <cstdint>

#include "Bay.hpp"
#include "EmuArgs.hpp"
#include "Model.hpp"
#include "Player.hpp"
#include "Recorder.hpp"
#include "System.hpp"
#include "Trace.hpp"

namespace lumoemu {

// The progress report's state.
struct emu_stat {
	// Seconds between reports, at least.
	double period = 0.2;
	// The clock is read once per this many events.
	int64_t checkInterval = 100;
	int64_t sinceCheck = 0;
	// Monotonic seconds.
	double lastCheck = 0.0;
	double lastReport = 0.0;
	double start = 0.0;
	int64_t processedAtReport = 0;
};

struct emu {
	bay b;
	emu_args args;
	trace tr;
	system sys;
	player pl;
	// The event being emulated, or null before the first.
	emu_ev *ev = nullptr;
	model_registry models;
	recorder rec;
	emu_stat stat;
	// The player ran out of events: the replay is complete.
	int finished = 0;
	// The owners of the current event's stream.
	stream *st = nullptr;
	thread *th = nullptr;
	proc *pr = nullptr;
	loom *lm = nullptr;

	emu() = default;
	emu(const emu &) = delete;
	emu &operator=(const emu &) = delete;
	~emu();
};

extern const char *const lumoemu_version;

// Cleared by the SIGINT handler; non-zero at start.
extern volatile sig_atomic_t run;

// Parses the command line (option string "abdc:lhx:").  -h, an unknown
// option or a missing trace directory prints the usage and returns 1; the
// program then ends with status 1.
int emu_args_init(emu_args &args, int argc, char *argv[]);
void emu_usage();

// 0, 1 after the usage text, -1 on error.
int emu_init(emu *e, int argc, char *argv[]);
int emu_connect(emu *e);
// 0 after an event, 1 when there are no more (finished is set), -1 on error.
int emu_step(emu *e);
int emu_finish(emu *e);

// The progress report, intermediate (once per check interval, at most once
// per period) and final.  The forms over a player and its trace serve the
// trace utilities that read a whole trace without emulating it.
void emu_stat_init(emu_stat &st);
void emu_stat_update(emu *e);
void emu_stat_report(emu *e, int final);
void emu_stat_update(emu_stat &st, const player &pl, const trace &tr);
void emu_stat_report(emu_stat &st, const player &pl, const trace &tr, int final);

// The banner and the current event and stream, after a model failure.
void panic(emu *e);

// The whole run of the program: its exit status.
int lumoemu_main(int argc, char *argv[]);

// Three-way comparisons of two signed 64-bit integers (-1, 0 or 1).
int cmp_int64(int64_t a, int64_t b);
int compare_int64(const void *a, const void *b);

// Monotonic seconds.
double get_time();

} // namespace lumoemu

#endif // LUMO_EMU_EMU_HPP
