/*
 * Supplies the conversions between objects and their embedded tree hooks that Boost.Intrusive's
 * function_hook option asks for, so the region maps can link accesses and bottom-map entries
 * without allocating nodes. The typedef and function names are fixed by that option.
 */
#ifndef KORDO_TASK_DATA_ACCESS_LINKING_ARTIFACTS_HPP
#define KORDO_TASK_DATA_ACCESS_LINKING_ARTIFACTS_HPP

#include <boost/intrusive/avl_set_hook.hpp>
#include <boost/intrusive/parent_from_member.hpp>

#include "BottomMapEntry.hpp"
#include "DataAccess.hpp"

//! How the region maps reach the hook of an access object and back: the
//! hook is the object's first member, so both share an address.
struct TaskDataAccessLinkingArtifacts {
	// With safe_link, Boost asserts when a hook is inserted twice or destroyed while linked. The
	// access, fragment and taskwait-fragment maps all use this one hook, so an object can be in
	// only one of them at a time.
	typedef boost::intrusive::avl_set_member_hook<boost::intrusive::link_mode<boost::intrusive::safe_link>> hook_type;
	typedef hook_type *hook_ptr;
	typedef const hook_type *const_hook_ptr;
	typedef DataAccess value_type;
	typedef DataAccess *pointer;
	typedef const DataAccess *const_pointer;

	static inline hook_ptr to_hook_ptr(value_type &value)
	{
		return &value._taskDataAccessLinks._accessesHook;
	}

	static inline const_hook_ptr to_hook_ptr(const value_type &value)
	{
		return &value._taskDataAccessLinks._accessesHook;
	}

	static inline pointer to_value_ptr(hook_ptr hook)
	{
		// Correct only while the hook sits at offset 0 of DataAccess; a member placed before it
		// would silently yield wrong pointers.
		return reinterpret_cast<pointer>(hook);
	}

	static inline const_pointer to_value_ptr(const_hook_ptr hook)
	{
		return reinterpret_cast<const_pointer>(hook);
	}
};

//! The same for bottom-map entries, whose hook follows the contents.
struct BottomMapEntryLinkingArtifacts {
	typedef boost::intrusive::avl_set_member_hook<boost::intrusive::link_mode<boost::intrusive::safe_link>> hook_type;
	typedef hook_type *hook_ptr;
	typedef const hook_type *const_hook_ptr;
	typedef BottomMapEntry value_type;
	typedef BottomMapEntry *pointer;
	typedef const BottomMapEntry *const_pointer;

	static inline hook_ptr to_hook_ptr(value_type &value)
	{
		return &value._links;
	}

	static inline const_hook_ptr to_hook_ptr(const value_type &value)
	{
		return &value._links;
	}

	static inline pointer to_value_ptr(hook_ptr hook)
	{
		// Subtracts the offset of _links from the hook address, so the entry's members can be
		// reordered freely.
		return boost::intrusive::get_parent_from_member<BottomMapEntry>(hook, &BottomMapEntry::_links);
	}

	static inline const_pointer to_value_ptr(const_hook_ptr hook)
	{
		return boost::intrusive::get_parent_from_member<BottomMapEntry>(hook, &BottomMapEntry::_links);
	}
};

#endif // KORDO_TASK_DATA_ACCESS_LINKING_ARTIFACTS_HPP
