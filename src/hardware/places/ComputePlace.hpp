#ifndef KORDO_COMPUTE_PLACE_HPP
#define KORDO_COMPUTE_PLACE_HPP

#include <cassert>
#include <cstddef>
#include <map>
#include <vector>

#include <InstrumentCPULocalData.hpp>
#include <InstrumentComputePlaceId.hpp>

#include "MemoryPlace.hpp"
#include "dependencies/linear-regions-fragmented/CPUDependencyData.hpp"
#include "kordo/devices.h"

class Task;

//! Something that runs tasks: a host CPU or an accelerator.  The maps are
//! written during start-up only; the first-successor slot and the scratch
//! record belong to the thread currently running on the place.
class ComputePlace {
protected:
	std::map<int, MemoryPlace *> _memoryPlaces;
	bool _owned;
	Task *_firstSuccessor;
	size_t _index;
	kordo_device_t _type;
	Instrument::compute_place_id_t _instrumentationId;
	Instrument::CPULocalData _instrumentationData;
	CPUDependencyData _dependencyData;

public:
	ComputePlace(int index, kordo_device_t type, bool owned = true) :
		_memoryPlaces(),
		_owned(owned),
		_firstSuccessor(nullptr),
		_index((size_t) index),
		_type(type),
		_instrumentationId(),
		_instrumentationData(),
		_dependencyData()
	{
	}

	virtual ~ComputePlace()
	{
	}

	inline int getIndex() const
	{
		return (int) _index;
	}

	inline void setIndex(int index)
	{
		_index = (size_t) index;
	}

	inline kordo_device_t getType() const
	{
		return _type;
	}

	inline bool isOwned() const
	{
		return _owned;
	}

	inline void setOwned(bool owned)
	{
		_owned = owned;
	}

	//! Links the memory place under its own index, replacing an earlier one.
	inline void addMemoryPlace(MemoryPlace *memoryPlace)
	{
		_memoryPlaces[memoryPlace->getIndex()] = memoryPlace;
	}

	//! The linked memory place with that index, or null.
	inline MemoryPlace *getMemoryPlace(int index) const
	{
		auto it = _memoryPlaces.find(index);
		return (it == _memoryPlaces.end()) ? nullptr : it->second;
	}

	inline size_t getMemoryPlacesCount() const
	{
		return _memoryPlaces.size();
	}

	//! Linked indexes in ascending order.
	inline std::vector<int> getMemoryPlacesIndexes() const
	{
		std::vector<int> indexes;
		for (const auto &entry : _memoryPlaces)
			indexes.push_back(entry.first);
		return indexes;
	}

	//! Linked places in ascending index order.
	inline std::vector<MemoryPlace *> getMemoryPlaces() const
	{
		std::vector<MemoryPlace *> places;
		for (const auto &entry : _memoryPlaces)
			places.push_back(entry.second);
		return places;
	}

	inline const Instrument::compute_place_id_t &getInstrumentationId() const
	{
		return _instrumentationId;
	}

	inline void setInstrumentationId(const Instrument::compute_place_id_t &instrumentationId)
	{
		_instrumentationId = instrumentationId;
	}

	inline Instrument::CPULocalData &getInstrumentationData()
	{
		return _instrumentationData;
	}

	inline CPUDependencyData &getDependencyData()
	{
		return _dependencyData;
	}

	inline Task *getFirstSuccessor() const
	{
		return _firstSuccessor;
	}

	//! Null always clears; a task may only go into an empty slot.
	inline void setFirstSuccessor(Task *task)
	{
		assert(task == nullptr || _firstSuccessor == nullptr);
		_firstSuccessor = task;
	}
};

#endif // KORDO_COMPUTE_PLACE_HPP
