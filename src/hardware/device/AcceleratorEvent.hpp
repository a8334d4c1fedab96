#ifndef KORDO_ACCELERATOR_EVENT_HPP
#define KORDO_ACCELERATOR_EVENT_HPP

#include <chrono>
#include <functional>

//! A device event record: created and destroyed through the accelerator's
//! createEvent and destroyEvent.  Nothing in the runtime records or queries
//! events against a stream yet; a device whose library has events overrides
//! the vendor operations and marks the event completed.  One thread uses an
//! event.
class AcceleratorEvent {
public:
	typedef std::chrono::steady_clock clock_t;
	typedef std::function<void(AcceleratorEvent *)> completion_t;

protected:
	bool _completed;
	completion_t _onCompletion;
	clock_t::time_point _creation_time;
	clock_t::time_point _fini_time;

public:
	AcceleratorEvent(completion_t onCompletion) :
		_completed(false),
		_onCompletion(std::move(onCompletion)),
		_creation_time(),
		_fini_time()
	{
	}

	virtual ~AcceleratorEvent()
	{
	}

	//! Whether the device has passed the event; without a device library,
	//! always.
	virtual bool vendorEventQuery()
	{
		return true;
	}

	virtual void vendorEventRecord()
	{
	}

	//! Whole milliseconds from this event's finish to end's (now, while end
	//! has not completed).  This event must have completed.
	virtual float getMillisBetweenEvents(AcceleratorEvent &end);

	virtual float getMillisBetweenEvents(AcceleratorEvent *end)
	{
		return getMillisBetweenEvents(*end);
	}

	//! Whole milliseconds from creation to finish; the event must have
	//! completed.
	virtual float eventCreationUntilExecution_ms();

	inline bool isCompleted() const
	{
		return _completed;
	}

	//! Records the creation time; the device layer calls it when it records
	//! the event.
	inline void markCreated()
	{
		_creation_time = clock_t::now();
	}

	//! Marks the event completed now and runs its completion callback.
	inline void markCompleted()
	{
		_completed = true;
		_fini_time = clock_t::now();
		if (_onCompletion)
			_onCompletion(this);
	}
};

#endif // KORDO_ACCELERATOR_EVENT_HPP
