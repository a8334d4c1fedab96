/*
 * Measures event times in whole milliseconds: the cast truncates, so 2.9 ms gives 2.
 */
#include <cassert>

#include "AcceleratorEvent.hpp"

float AcceleratorEvent::getMillisBetweenEvents(AcceleratorEvent &end)
{
	assert(_completed != false && "_completed != false");
	// An end event that has not completed counts as ending now, so repeated calls can give growing
	// results.
	const clock_t::time_point endTime = end._completed ? end._fini_time : clock_t::now();
	return (float) std::chrono::duration_cast<std::chrono::milliseconds>(endTime - _fini_time).count();
}

float AcceleratorEvent::eventCreationUntilExecution_ms()
{
	assert(_completed != false && "_completed != false");
	return (float) std::chrono::duration_cast<std::chrono::milliseconds>(_fini_time - _creation_time).count();
}
