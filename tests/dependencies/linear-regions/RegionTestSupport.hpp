#ifndef KORDO_TESTS_REGION_TEST_SUPPORT_HPP
#define KORDO_TESTS_REGION_TEST_SUPPORT_HPP

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <boost/intrusive/avl_set_hook.hpp>
#include <boost/intrusive/options.hpp>

#include "dependencies/linear-regions/DataAccessRegion.hpp"
#include "dependencies/linear-regions/IntrusiveLinearRegionMapImplementation.hpp"
#include "dependencies/linear-regions/LinearRegionMapImplementation.hpp"

namespace RegionTest {
	typedef DataAccessRegion::address_value_t value_t;

	inline void *address(uintptr_t value)
	{
		return reinterpret_cast<void *>(value);
	}

	//! [start, end) given as integers; end may be one past the highest address.
	inline DataAccessRegion region(uintptr_t start, value_t end)
	{
		return DataAccessRegion::fromAddressValues(start, end);
	}

	//! One past the highest address, as a value.
	inline value_t topOfAddressSpace()
	{
		return value_t(std::numeric_limits<uintptr_t>::max()) + 1;
	}

	inline std::string hex(value_t value)
	{
		std::ostringstream oss;
		if (value == topOfAddressSpace())
			oss << "top";
		else
			oss << std::hex << "0x" << static_cast<uintptr_t>(value);
		return oss.str();
	}

	//! "[0x1000,0x1200)": the form traces and failures use.
	inline std::string text(const DataAccessRegion &r)
	{
		return "[" + hex(r.getStartAddressValue()) + "," + hex(r.getEndAddressValue()) + ")";
	}

	//! An element of the intrusive map: a region, an identity and the
	//! identity of the element it was split from ("same contents").
	struct Element {
		boost::intrusive::avl_set_member_hook<boost::intrusive::link_mode<boost::intrusive::safe_link>> _links;
		DataAccessRegion _region;
		int _id;
		int _origin;

		Element(const DataAccessRegion &r, int id, int origin) :
			_links(), _region(r), _id(id), _origin(origin)
		{
		}

		const DataAccessRegion &getAccessRegion() const
		{
			return _region;
		}

		void setAccessRegion(const DataAccessRegion &r)
		{
			_region = r;
		}
	};

	struct ElementLinkingArtifacts {
		typedef boost::intrusive::avl_set_member_hook<boost::intrusive::link_mode<boost::intrusive::safe_link>> hook_type;
		typedef hook_type *hook_ptr;
		typedef const hook_type *const_hook_ptr;
		typedef Element value_type;
		typedef Element *pointer;
		typedef const Element *const_pointer;

		static hook_ptr to_hook_ptr(value_type &value)
		{
			return &value._links;
		}

		static const_hook_ptr to_hook_ptr(const value_type &value)
		{
			return &value._links;
		}

		static pointer to_value_ptr(hook_ptr hook)
		{
			return boost::intrusive::get_parent_from_member<Element>(hook, &Element::_links);
		}

		static const_pointer to_value_ptr(const_hook_ptr hook)
		{
			return boost::intrusive::get_parent_from_member<Element>(hook, &Element::_links);
		}
	};

	typedef IntrusiveLinearRegionMap<Element, boost::intrusive::function_hook<ElementLinkingArtifacts>> ElementMap;

	//! A value of the node-owning map: a region and a payload that splits copy.
	struct Entry {
		DataAccessRegion _region;
		int _payload;

		Entry(const DataAccessRegion &r) :
			_region(r), _payload(0)
		{
		}

		Entry(const DataAccessRegion &r, int payload) :
			_region(r), _payload(payload)
		{
		}

		DataAccessRegion &getAccessRegion()
		{
			return _region;
		}

		const DataAccessRegion &getAccessRegion() const
		{
			return _region;
		}
	};

	typedef LinearRegionMap<Entry> EntryMap;
}

#endif // KORDO_TESTS_REGION_TEST_SUPPORT_HPP
