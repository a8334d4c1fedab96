#ifndef KORDO_PENDING_SERVICES_HPP
#define KORDO_PENDING_SERVICES_HPP


// Steps of start-up, shutdown and the throttle whose services are not in the
// tree yet.  Each takes the place of one call named in its comment; when the
// service lands, its call replaces the step and the step goes.
namespace PendingServices {
	//! HardwareCounters::preinitialize().
	inline void hardwareCountersPreinitialize()
	{
	}

	//! HardwareCounters::initialize().
	inline void hardwareCountersInitialize()
	{
	}

	//! HardwareCounters::shutdown().
	inline void hardwareCountersShutdown()
	{
	}

}

#endif // KORDO_PENDING_SERVICES_HPP
