#ifndef KORDO_TESTS_JEMALLOC_SEAM_HPP
#define KORDO_TESTS_JEMALLOC_SEAM_HPP

#include <cstddef>
#include <vector>

//! The test executable's own kordo_je_mallocx and kordo_je_sdallocx, which
//! the linker prefers over libjemalloc-kordo's.  They forward to the library
//! and, while the calling thread records, note each call; on request they
//! fail or misalign the next allocation instead.
namespace JemallocSeam {
	struct Call {
		enum Kind { Mallocx, Sdallocx } kind;
		void *ptr; //!< result of mallocx, argument of sdallocx
		size_t size;
		int flags;
	};

	//! Starts recording this thread's calls, forgetting earlier ones; one
	//! thread records at a time.
	void startRecording();

	//! Stops recording and returns this thread's calls in order.
	std::vector<Call> stopRecording();

	//! The next kordo_je_mallocx of this thread returns null.
	void failNextAllocation();

	//! The next kordo_je_mallocx of this thread returns a pointer 8 bytes
	//! past a 64-byte boundary (leaked: for death tests only).
	void misalignNextAllocation();
}

#endif // KORDO_TESTS_JEMALLOC_SEAM_HPP
