#ifndef KORDO_HOST_ACCELERATOR_HPP
#define KORDO_HOST_ACCELERATOR_HPP

#include "Accelerator.hpp"

//! The accelerator that stands for host memory in the device directory, its
//! handle 0.  Runs no task (no streams, no service); its copies do nothing
//! because the host location is the data itself, and its allocations are
//! the regions themselves (the base's host branch).
class HostAccelerator : public Accelerator {
	static inline predicate_t done()
	{
		return predicate_t([]() -> bool { return true; });
	}

	static inline executor_t nothing()
	{
		return executor_t([]() -> predicate_t { return done(); });
	}

public:
	HostAccelerator() : Accelerator(0, kordo_host_device, 0, 0, false)
	{
	}

	void setActiveDevice() const override
	{
	}

	int getVendorDeviceId() const override
	{
		return 0;
	}

	executor_t copy_in(void *, void *, size_t, void *) const override
	{
		return nothing();
	}

	executor_t copy_out(void *, void *, size_t, void *) const override
	{
		return nothing();
	}

	executor_t copy_between(void *, int, void *, int, size_t, void *) const override
	{
		return nothing();
	}

	void submitDevice(const DeviceEnvironment &, const void *, const kordo_task_info_t *, const kordo_address_translation_entry_t *) const override
	{
	}

	predicate_t getDeviceSubmissionFinished(const DeviceEnvironment &) const override
	{
		return done();
	}

	void generateDeviceEvironment(DeviceEnvironment &, const kordo_task_implementation_info_t *) override
	{
	}

	std::pair<void *, bool> accel_allocate(size_t) override
	{
		return std::pair<void *, bool>(nullptr, false);
	}

	bool accel_free(void *) override
	{
		return true;
	}
};

#endif // KORDO_HOST_ACCELERATOR_HPP
