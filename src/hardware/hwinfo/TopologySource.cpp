/*
 * Holds one process-wide choice of source, a kind and its text; each use call overwrites both, so
 * the last call before apply decides.
 */
#include "TopologySource.hpp"
#include "lowlevel/FatalErrorHandler.hpp"

TopologySource::kind_t TopologySource::_kind = TopologySource::HOST;
std::string TopologySource::_description;

void TopologySource::useHost()
{
	_kind = HOST;
	_description.clear();
}

void TopologySource::useSynthetic(const std::string &description)
{
	_kind = SYNTHETIC;
	_description = description;
}

void TopologySource::useXML(const std::string &xml)
{
	_kind = XML;
	_description = xml;
}

void TopologySource::apply(Hwloc::topology_t topology)
{
	switch (_kind) {
		case HOST:
			return;
		case SYNTHETIC:
			FatalErrorHandler::failIf(Hwloc::topologySetSynthetic(topology, _description.c_str()) != 0,
				"Invalid synthetic topology: ", _description);
			return;
		case XML:
			// The length includes the terminating null that hwloc expects in an XML buffer: a
			// 10-character text is passed as 11.
			FatalErrorHandler::failIf(Hwloc::topologySetXMLBuffer(topology, _description.c_str(), (int) _description.size() + 1) != 0,
				"Invalid XML topology");
			return;
	}
}
