#include "kordo/cluster.h"

#define KORDO_EXPORT __attribute__((visibility("default")))

// A single-node system: the only node is the master, and there is no
// cluster memory to allocate.

extern "C" {

KORDO_EXPORT int kordo_in_cluster_mode(void)
{
	return 0;
}

KORDO_EXPORT int kordo_is_master_node(void)
{
	return 1;
}

KORDO_EXPORT int kordo_get_cluster_node_id(void)
{
	return 0;
}

KORDO_EXPORT int kordo_get_num_cluster_nodes(void)
{
	return 1;
}

KORDO_EXPORT void *kordo_dmalloc(size_t, kordo_data_distribution_t, size_t, size_t *)
{
	return nullptr;
}

KORDO_EXPORT void kordo_dfree(void *, size_t)
{
}

KORDO_EXPORT void *kordo_lmalloc(size_t)
{
	return nullptr;
}

KORDO_EXPORT void kordo_lfree(void *, size_t)
{
}

}
