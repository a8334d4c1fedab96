#ifndef KORDO_TOPOLOGY_SOURCE_HPP
#define KORDO_TOPOLOGY_SOURCE_HPP

#include <string>

#include "Hwloc.hpp"

//! Where the host information takes the machine's topology from: the real
//! host by default, or a synthetic description or an XML text that a test
//! sets before the host information is built.  Not thread-safe: set during
//! single-threaded start-up only.
class TopologySource {
public:
	enum kind_t {
		HOST,
		SYNTHETIC,
		XML
	};

private:
	static kind_t _kind;
	static std::string _description;

public:
	//! The real machine.
	static void useHost();

	//! An hwloc synthetic description ("pack:1 numa:2 core:2 pu:2").
	static void useSynthetic(const std::string &description);

	//! An hwloc XML topology, as text.
	static void useXML(const std::string &xml);

	static kind_t getKind()
	{
		return _kind;
	}

	//! Points an initialised, not yet loaded topology at the source.  A
	//! source that the library refuses is fatal.
	static void apply(Hwloc::topology_t topology);
};

#endif // KORDO_TOPOLOGY_SOURCE_HPP
