/*
 * Wraps the two jemalloc entry points: a call first decides whether to forward, fail or misalign,
 * then enters the record if its thread is recording. The library's function is looked up once, on
 * first use. Recording and the one-shot fault are per thread, but the record itself is shared.
 */
#include "JemallocSeam.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

#include <kordo_je.h>

namespace {
	enum class NextAllocation { Forward, Fail, Misalign };

	// Only the thread that started recording records, so no other thread's
	// allocations enter a record and the one record needs no lock.  A fixed
	// array: recording must not allocate through the functions it records.
	constexpr size_t MaxCalls = 1 << 16;
	thread_local bool recording = false;
	size_t callCount = 0;
	JemallocSeam::Call calls[MaxCalls];
	thread_local NextAllocation nextAllocation = NextAllocation::Forward;

	void record(JemallocSeam::Call::Kind kind, void *ptr, size_t size, int flags)
	{
		if (!recording)
			return;
		// Aborts instead of dropping calls, since a cut record would look like blocks never
		// released.
		if (callCount == MaxCalls) {
			std::fprintf(stderr, "JemallocSeam: more than %zu calls recorded\n", MaxCalls);
			std::abort();
		}
		calls[callCount++] = {kind, ptr, size, flags};
	}

	template <typename F>
	F next(const char *name)
	{
		// RTLD_NEXT searches after this executable; a default lookup would find the wrapper again
		// and recurse without end.
		void *symbol = dlsym(RTLD_NEXT, name);
		if (symbol == nullptr) {
			std::fprintf(stderr, "JemallocSeam: %s not found after the executable (libjemalloc-kordo.so.2): %s\n", name, dlerror());
			std::abort();
		}
		return reinterpret_cast<F>(symbol);
	}

	using mallocx_t = void *(*)(size_t, int);
	using sdallocx_t = void (*)(void *, size_t, int);
}

extern "C" __attribute__((visibility("default"))) void *kordo_je_mallocx(size_t size, int flags)
{
	static const mallocx_t real = next<mallocx_t>("kordo_je_mallocx");

	NextAllocation what = nextAllocation;
	// Reset before anything else, so the fault hits one call only.
	nextAllocation = NextAllocation::Forward;
	void *ptr = nullptr;
	if (what == NextAllocation::Misalign) {
		// Aligned to 2^6 = 64, then moved on by 8; the 64 extra bytes keep size bytes usable after
		// the shift.
		char *block = static_cast<char *>(real(size + 64, KORDO_JE_MALLOCX_LG_ALIGN(6)));
		ptr = (block == nullptr) ? nullptr : block + 8;
	} else if (what == NextAllocation::Forward) {
		ptr = real(size, flags);
	}
	record(JemallocSeam::Call::Mallocx, ptr, size, flags);
	return ptr;
}

extern "C" __attribute__((visibility("default"))) void kordo_je_sdallocx(void *ptr, size_t size, int flags)
{
	static const sdallocx_t real = next<sdallocx_t>("kordo_je_sdallocx");
	record(JemallocSeam::Call::Sdallocx, ptr, size, flags);
	real(ptr, size, flags);
}

namespace JemallocSeam {
	void startRecording()
	{
		callCount = 0;
		recording = true;
	}

	std::vector<Call> stopRecording()
	{
		recording = false;
		return std::vector<Call>(calls, calls + callCount);
	}

	void failNextAllocation()
	{
		nextAllocation = NextAllocation::Fail;
	}

	void misalignNextAllocation()
	{
		nextAllocation = NextAllocation::Misalign;
	}
}
