#ifndef KORDO_TESTS_FRAGMENTATION_CASES_HPP
#define KORDO_TESTS_FRAGMENTATION_CASES_HPP

#include <limits>
#include <string>
#include <vector>

#include "RegionTestSupport.hpp"

// fragmentByIntersection over one element, shared by the node-owning and the
// intrusive map so that the two cannot drift apart.  The element sits between
// two neighbours, [0x800,0x900) and [0x2000,0x2100), that must stay as they
// are.

namespace RegionTest {
	struct FragmentationCase {
		const char *name;
		DataAccessRegion element;
		DataAccessRegion fragmenter;
		bool remove;
		//! The element's pieces outside the fragmenter afterwards, in address
		//! order: new elements, copies of the original.
		std::vector<DataAccessRegion> outside;
		//! The piece inside the fragmenter: the original element, returned
		//! unless removed.
		DataAccessRegion inside;
		//! The intrusive map's duplicator and postprocessor calls, in order:
		//! "dup<source region>#id" and "post<fragment region>#id<-#source id";
		//! the original is #0 and new pieces number from #3.
		std::vector<std::string> intrusiveCalls;
	};

	inline const std::vector<DataAccessRegion> &fragmentationNeighbours()
	{
		static const std::vector<DataAccessRegion> neighbours = {region(0x0800, 0x0900), region(0x2000, 0x2100)};
		return neighbours;
	}

	inline const std::vector<FragmentationCase> &fragmentationCases()
	{
		static const uintptr_t last = std::numeric_limits<uintptr_t>::max();
		static const value_t top = topOfAddressSpace();
		static const DataAccessRegion t0 = region(last - 0xFF, last - 0x7F), t1 = region(last - 0x7F, top);
		static const std::vector<FragmentationCase> cases = {
			{"inner cut, kept", region(0x1000, 0x1400), region(0x1100, 0x1200), false,
				{region(0x1000, 0x1100), region(0x1200, 0x1400)}, region(0x1100, 0x1200),
				{"post[0x1100,0x1200)#0<-#0", "dup[0x1100,0x1200)#0", "post[0x1000,0x1100)#3<-#0", "dup[0x1100,0x1200)#0", "post[0x1200,0x1400)#4<-#0"}},
			{"inner cut, removed", region(0x1000, 0x1400), region(0x1100, 0x1200), true,
				{region(0x1000, 0x1100), region(0x1200, 0x1400)}, region(0x1100, 0x1200),
				{"dup[0x1000,0x1400)#0", "post[0x1000,0x1100)#3<-#0", "dup[0x1000,0x1400)#0", "post[0x1200,0x1400)#4<-#0"}},
			{"element inside the fragmenter, kept", region(0x1000, 0x1400), region(0x0F00, 0x1800), false,
				{}, region(0x1000, 0x1400),
				{"post[0x1000,0x1400)#0<-#0"}},
			{"element inside the fragmenter, removed", region(0x1000, 0x1400), region(0x0F00, 0x1500), true,
				{}, region(0x1000, 0x1400),
				{}},
			{"element equal to the fragmenter, removed", region(0x1000, 0x1400), region(0x1000, 0x1400), true,
				{}, region(0x1000, 0x1400),
				{}},
			{"fragmenter over the start", region(0x1000, 0x1400), region(0x0F00, 0x1100), false,
				{region(0x1100, 0x1400)}, region(0x1000, 0x1100),
				{"post[0x1000,0x1100)#0<-#0", "dup[0x1000,0x1100)#0", "post[0x1100,0x1400)#3<-#0"}},
			{"fragmenter over the end", region(0x1000, 0x1400), region(0x1300, 0x1500), false,
				{region(0x1000, 0x1300)}, region(0x1300, 0x1400),
				{"post[0x1300,0x1400)#0<-#0", "dup[0x1300,0x1400)#0", "post[0x1000,0x1300)#3<-#0"}},
			{"fragmenter over the end, removed", region(0x1000, 0x1400), region(0x1300, 0x1500), true,
				{region(0x1000, 0x1300)}, region(0x1300, 0x1400),
				{"dup[0x1000,0x1400)#0", "post[0x1000,0x1300)#3<-#0"}},
			{"last byte of an element reaching the top", region(last - 0xFF, top), region(last - 0x7F, top), false,
				{t0}, t1,
				{"post" + text(t1) + "#0<-#0", "dup" + text(t1) + "#0", "post" + text(t0) + "#3<-#0"}},
		};
		return cases;
	}
}

#endif // KORDO_TESTS_FRAGMENTATION_CASES_HPP
