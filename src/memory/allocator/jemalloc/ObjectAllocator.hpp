#ifndef KORDO_OBJECT_ALLOCATOR_HPP
#define KORDO_OBJECT_ALLOCATOR_HPP

#include <utility>

#include "MemoryAllocator.hpp"

//! Creates and destroys single objects of the dependency system's types
//! through MemoryAllocator; an object made here is destroyed here.
template <typename T>
class ObjectAllocator {
public:
	ObjectAllocator() = delete;

	template <typename... Args>
	static inline T *newObject(Args &&... args)
	{
		return MemoryAllocator::newObject<T>(std::forward<Args>(args)...);
	}

	static inline void deleteObject(T *ptr)
	{
		MemoryAllocator::deleteObject<T>(ptr);
	}
};

#endif // KORDO_OBJECT_ALLOCATOR_HPP
