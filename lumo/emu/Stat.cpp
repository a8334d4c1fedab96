/*
 * Measures how far a replay has come and prints it at a limited rate. emu_stat_init must run
 * first, as the times it stores are the base for the elapsed time and the first report.
 * emu_stat_update then counts steps and calls emu_stat_report when one is due.
 */
#include "Stat.hpp"

#include <ctime>

#include "Messages.hpp"
#include "Player.hpp"
#include "Trace.hpp"

namespace lumoemu {

namespace {

double now()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (double) ts.tv_sec + (double) ts.tv_nsec * 1e-9;
}

} // namespace

void emu_stat_init(emu_stat &stat)
{
	stat = emu_stat();
	stat.startTime = now();
	stat.lastCheck = stat.startTime;
	stat.lastReport = stat.startTime;
}

double emu_stat_progress(const trace &t)
{
	int64_t read = 0;
	int64_t total = 0;
	for (const auto &s : t.streams) {
		// readOffset counts from the start of the file, so the header is taken off: at offset 33
		// of a 108-byte file, 25 of 100 bytes are read.
		read += s->readOffset - (int64_t) streamHeaderSize;
		total += s->usableSize;
	}
	if (total <= 0)
		return 1.0;
	return (double) read / (double) total;
}

void emu_stat_update(emu_stat &stat, const player &p, const trace &t)
{
	if (++stat.sinceCheck < emuStatCheckInterval)
		return;
	stat.sinceCheck = 0;
	stat.lastCheck = now();
	if (stat.lastCheck - stat.lastReport >= emuStatReportPeriod)
		emu_stat_report(stat, p, t, 0);
}

void emu_stat_report(emu_stat &stat, const player &p, const trace &t, int final)
{
	double time = now();
	double elapsed = time - stat.startTime;
	double progress = emu_stat_progress(t);
	int64_t processed = p.nprocessed;
	double rate = elapsed > 0.0 ? (double) processed / elapsed : 0.0;

	if (final) {
		// The trailing blanks cover what is left of an intermediate line, which ends in a carriage
		// return.
		info("%5.1f%% done at avg %.0f kev/s                  \n", progress * 100.0, rate / 1000.0);
		info("processed %lli input events in %.2f s\n", (long long) processed, elapsed);
	} else {
		// Assumes the average pace so far holds: 10 s at progress 0.25 gives 10 / 0.25 - 10 = 30
		// s.
		double left = progress > 0.0 ? elapsed / progress - elapsed : 0.0;
		int minutes = (int) (left / 60.0);
		double seconds = left - 60.0 * minutes;
		info("%5.1f%% done at %.0f kev/s (%d min %.1f s left)   \r", progress * 100.0, rate / 1000.0, minutes,
			seconds);
	}
	stat.lastReport = time;
	stat.lastProcessed = processed;
}

} // namespace lumoemu
