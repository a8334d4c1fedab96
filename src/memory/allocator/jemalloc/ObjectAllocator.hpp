#ifndef KORDO_OBJECT_ALLOCATOR_HPP
#define KORDO_OBJECT_ALLOCATOR_HPP

#include <new>
#include <type_traits>
#include <utility>

#include "MemoryAllocator.hpp"
#include "memory/allocator/BlockPool.hpp"

struct BottomMapEntry;
struct DataAccess;

//! Types whose objects come from the block pool: the dependency engine's
//! objects, made and destroyed for nearly every access of every task.
template <typename T>
struct PooledObject : std::false_type {
};

template <>
struct PooledObject<DataAccess> : std::true_type {
};

template <>
struct PooledObject<BottomMapEntry> : std::true_type {
};

//! Creates and destroys single objects of the dependency system's types
//! through MemoryAllocator, or the block pool for the pooled types; an
//! object made here is destroyed here.
template <typename T>
class ObjectAllocator {
	static constexpr bool Pooled = PooledObject<T>::value && BlockPool::Enabled && BlockPool::handles(sizeof(T));

public:
	ObjectAllocator() = delete;

	template <typename... Args>
	static inline T *newObject(Args &&... args)
	{
		if constexpr (Pooled) {
			void *block = BlockPool::allocate(sizeof(T), BlockPool::getCurrentCache());
			return new (block) T(std::forward<Args>(args)...);
		} else {
			return MemoryAllocator::newObject<T>(std::forward<Args>(args)...);
		}
	}

	static inline void deleteObject(T *ptr)
	{
		if constexpr (Pooled) {
			assert(ptr != nullptr && "ptr != nullptr");
			ptr->~T();
			BlockPool::free(ptr, sizeof(T), BlockPool::getCurrentCache());
		} else {
			MemoryAllocator::deleteObject<T>(ptr);
		}
	}
};

#endif // KORDO_OBJECT_ALLOCATOR_HPP
