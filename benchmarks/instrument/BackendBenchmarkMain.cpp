// main of the back-end comparison's programs (compare-backends.py): the
// same benchmark sources built over the plain core and over the trace
// back-end's, with the process traced from start to end as a program on a
// tracing variant is.  Over the plain core the two hooks compile to
// nothing.

#include <benchmark/benchmark.h>

#include <InstrumentMainThread.hpp>

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	Instrument::mainThreadBegin();
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	Instrument::mainThreadEnd();
	return 0;
}
