#ifndef KORDO_EXTERNAL_THREAD_HPP
#define KORDO_EXTERNAL_THREAD_HPP

#include <sstream>
#include <string>

#include <InstrumentExternalThreadId.hpp>
#include <InstrumentExternalThreadLocalData.hpp>
#include <InstrumentThreadManagement.hpp>

#include "dependencies/linear-regions-fragmented/CPUDependencyData.hpp"

//! A thread that is not a worker: the program's main thread, the leader
//! thread.  It carries a name, an instrumentation identity and the scratch
//! record that the dependency system uses for it, since it has no CPU of its
//! own.  Each such thread finds its object through a thread-local pointer.
class ExternalThread {
	//! The thread's name; fixed at construction.
	std::string _name;

	//! Filled by the instrumentation when the thread is announced.
	Instrument::external_thread_id_t _instrumentationId;

	//! The instrumentation's data for this thread, built from the name.
	Instrument::ExternalThreadLocalData _instrumentationData;

	//! Scratch record of the dependency system for calls this thread makes.
	CPUDependencyData _dependencyData;

	//! The calling thread's object; null on worker threads.  Defined here, so
	//! that every user sees it constant-initialised and needs no TLS wrapper;
	//! initial-exec, as the kernel-level thread's.
	static inline thread_local ExternalThread *_currentExternalThread __attribute__((tls_model("initial-exec"))) = nullptr;

	template <typename... TS>
	static inline std::string concatenate(TS &&... nameParts)
	{
		std::ostringstream oss;
		(oss << ... << std::forward<TS>(nameParts));
		return oss.str();
	}

public:
	//! The name is the concatenation of the parts.
	template <typename... TS>
	ExternalThread(TS &&... nameParts) :
		_name(concatenate(std::forward<TS>(nameParts)...)),
		_instrumentationId(),
		_instrumentationData(_name),
		_dependencyData()
	{
	}

	ExternalThread(const ExternalThread &) = delete;
	ExternalThread &operator=(const ExternalThread &) = delete;

	//! On the thread itself: makes the object current and reports it to the
	//! instrumentation before it is announced.
	inline void preinitializeExternalThread()
	{
		setCurrentExternalThread(this);
		Instrument::precreatedExternalThread(_instrumentationId);
	}

	//! On the thread itself: makes the object current and announces it, with
	//! its name, to the instrumentation; preinitialize also reports it first
	//! as preinitializeExternalThread does.
	inline void initializeExternalThread(bool preinitialize = true)
	{
		setCurrentExternalThread(this);
		if (preinitialize)
			Instrument::precreatedExternalThread(_instrumentationId);
		Instrument::createdExternalThread(_instrumentationId, std::string(_name));
	}

	inline const std::string &getName() const
	{
		return _name;
	}

	inline Instrument::external_thread_id_t getInstrumentationId() const
	{
		return _instrumentationId;
	}

	inline Instrument::ExternalThreadLocalData &getInstrumentationData()
	{
		return _instrumentationData;
	}

	inline CPUDependencyData &getDependencyData()
	{
		return _dependencyData;
	}

	//! Sets the calling thread's current external thread (null clears it).
	static inline void setCurrentExternalThread(ExternalThread *thread)
	{
		_currentExternalThread = thread;
	}

	//! The calling thread's object, or null on worker threads.
	static inline ExternalThread *getCurrentExternalThread()
	{
		return _currentExternalThread;
	}
};

#endif // KORDO_EXTERNAL_THREAD_HPP
