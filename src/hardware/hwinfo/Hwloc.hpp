/*
 * Thin inline wrappers over hwloc that pass arguments and results through unchanged, except that
 * the two yes-or-no queries turn hwloc's int into a bool. No state is kept here, so hwloc's call
 * order is left to the caller: topologyInit, then flags and source, then topologyLoad, then the
 * queries, and topologyDestroy last. Failures come back as hwloc's own return values and are not
 * checked here.
 */
#ifndef KORDO_HWLOC_HPP
#define KORDO_HWLOC_HPP

// Every call of the runtime into the topology library goes through here, so
// that a build of the library with a symbol prefix only changes this file.

#include <hwloc.h>

namespace Hwloc {
	// topology_t and obj_t are already pointers, while distances_t is the struct itself, which is
	// why callers hold a distances_t *.
	typedef hwloc_topology_t topology_t;
	typedef hwloc_obj_t obj_t;
	typedef hwloc_obj_type_t obj_type_t;
	typedef hwloc_distances_s distances_t;

	// Answers for the library loaded at run time, which can differ from the headers compiled
	// against.
	inline unsigned getApiVersion()
	{
		return hwloc_get_api_version();
	}

	inline int topologyInit(topology_t *topology)
	{
		return hwloc_topology_init(topology);
	}

	inline int topologySetFlags(topology_t topology, unsigned long flags)
	{
		return hwloc_topology_set_flags(topology, flags);
	}

	inline int topologySetSynthetic(topology_t topology, const char *description)
	{
		return hwloc_topology_set_synthetic(topology, description);
	}

	inline int topologySetXML(topology_t topology, const char *path)
	{
		return hwloc_topology_set_xml(topology, path);
	}

	inline int topologySetXMLBuffer(topology_t topology, const char *buffer, int size)
	{
		return hwloc_topology_set_xmlbuffer(topology, buffer, size);
	}

	inline int topologyLoad(topology_t topology)
	{
		return hwloc_topology_load(topology);
	}

	inline void topologyDestroy(topology_t topology)
	{
		hwloc_topology_destroy(topology);
	}

	inline int getTypeDepth(topology_t topology, obj_type_t type)
	{
		return hwloc_get_type_depth(topology, type);
	}

	inline unsigned getNbobjsByDepth(topology_t topology, int depth)
	{
		return hwloc_get_nbobjs_by_depth(topology, depth);
	}

	// The result is signed: hwloc answers -1 when objects of the type sit at several depths.
	inline int getNbobjsByType(topology_t topology, obj_type_t type)
	{
		return hwloc_get_nbobjs_by_type(topology, type);
	}

	inline obj_t getObjByType(topology_t topology, obj_type_t type, unsigned index)
	{
		return hwloc_get_obj_by_type(topology, type, index);
	}

	inline obj_t getAncestorObjByType(topology_t topology, obj_type_t type, obj_t object)
	{
		return hwloc_get_ancestor_obj_by_type(topology, type, object);
	}

	inline bool objTypeIsMemory(obj_type_t type)
	{
		return hwloc_obj_type_is_memory(type) != 0;
	}

	inline bool bitmapIsSet(hwloc_const_bitmap_t bitmap, unsigned index)
	{
		return hwloc_bitmap_isset(bitmap, index) != 0;
	}

	// Null when the object has no info of that name, so test the result before comparing strings.
	inline const char *objGetInfoByName(obj_t object, const char *name)
	{
		return hwloc_obj_get_info_by_name(object, name);
	}

	//! At most *count matrices of the given kinds into distances.
	inline int distancesGet(topology_t topology, unsigned *count, distances_t **distances, unsigned long kind, unsigned long flags)
	{
		return hwloc_distances_get(topology, count, distances, kind, flags);
	}

	inline int distancesObjPairValues(distances_t *distances, obj_t object1, obj_t object2, hwloc_uint64_t *value1to2, hwloc_uint64_t *value2to1)
	{
		return hwloc_distances_obj_pair_values(distances, object1, object2, value1to2, value2to1);
	}

	// Every matrix obtained from distancesGet is given back here, while its topology still exists.
	inline void distancesRelease(topology_t topology, distances_t *distances)
	{
		hwloc_distances_release(topology, distances);
	}
}

#endif // KORDO_HWLOC_HPP
