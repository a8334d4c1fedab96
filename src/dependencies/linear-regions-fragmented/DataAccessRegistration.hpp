#ifndef KORDO_DATA_ACCESS_REGISTRATION_HPP
#define KORDO_DATA_ACCESS_REGISTRATION_HPP

// Stand-in until the dependency engine lands: only the answer the NUMA
// manager needs.
namespace DataAccessRegistration {
	//! Whether the engine records where data lives; this engine does not.
	inline bool supportsDataTracking()
	{
		return false;
	}
}

#endif // KORDO_DATA_ACCESS_REGISTRATION_HPP
