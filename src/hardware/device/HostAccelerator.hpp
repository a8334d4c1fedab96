#ifndef KORDO_HOST_ACCELERATOR_HPP
#define KORDO_HOST_ACCELERATOR_HPP

#include "Accelerator.hpp"

// Stand-in until the accelerators land: the host's accelerator, handle 0.
class HostAccelerator : public Accelerator {
public:
	HostAccelerator() : Accelerator(0, kordo_host_device)
	{
	}
};

#endif // KORDO_HOST_ACCELERATOR_HPP
