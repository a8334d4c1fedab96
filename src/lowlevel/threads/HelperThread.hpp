#ifndef KORDO_HELPER_THREAD_HPP
#define KORDO_HELPER_THREAD_HPP

#include <string>

#include "lowlevel/threads/ExternalThread.hpp"
#include "lowlevel/threads/posix/KernelLevelThread.hpp"

//! A runtime service thread: a kernel-level thread that the runtime creates
//! and, to the rest of the runtime, an external thread with a name.
class HelperThread : public KernelLevelThread, public ExternalThread {
public:
	HelperThread(const std::string &name) : KernelLevelThread(), ExternalThread(name)
	{
	}

	//! Called by the thread itself at the start of its body: makes it the
	//! current external thread and announces it.
	inline void initializeHelperThread()
	{
		initializeExternalThread(true);
	}
};

#endif // KORDO_HELPER_THREAD_HPP
