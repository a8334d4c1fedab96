#ifndef LUMO_EMU_STAT_HPP
#define LUMO_EMU_STAT_HPP

// The progress report of a replay: the share of stream bytes consumed, the
// event rate and the time left, printed on one line that each report
// overwrites, and a final report with the totals.  Shared by the emulator
// and the trace utilities that read a whole trace.

#include <cstdint>

namespace lumoemu {

struct player;
struct trace;

struct emu_stat {
	// Steps since the clock was last read.
	int64_t sinceCheck = 0;
	// Monotonic seconds at the start, at the last clock reading and at the
	// last report.
	double startTime = 0.0;
	double lastCheck = 0.0;
	double lastReport = 0.0;
	// Events processed at the last report.
	int64_t lastProcessed = 0;
};

// Steps between two clock readings, and seconds between two reports.
constexpr int64_t emuStatCheckInterval = 100;
constexpr double emuStatReportPeriod = 0.2;

void emu_stat_init(emu_stat &stat);
// Once per step: every emuStatCheckInterval steps the clock is read, and the
// intermediate report printed when emuStatReportPeriod passed since the last.
void emu_stat_update(emu_stat &stat, const player &p, const trace &t);
// The intermediate report (final = 0) or the two lines of the final one.
void emu_stat_report(emu_stat &stat, const player &p, const trace &t, int final);

// Share of the stream bytes after the headers that the player has read:
// 1.0 for a trace without any.
double emu_stat_progress(const trace &t);

} // namespace lumoemu

#endif // LUMO_EMU_STAT_HPP
