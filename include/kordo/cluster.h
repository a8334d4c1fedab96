#ifndef KORDO_CLUSTER_H
#define KORDO_CLUSTER_H

/* Cluster queries: this runtime always runs as a single node. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	kordo_equpart_distribution = 0,
	kordo_block_distribution = 1,
	kordo_cyclic_distribution = 2
} kordo_data_distribution_t;

/* 0: not in cluster mode. */
int kordo_in_cluster_mode(void);
/* 1: the only node is the master. */
int kordo_is_master_node(void);
/* 0: the only node's identifier. */
int kordo_get_cluster_node_id(void);
/* 1. */
int kordo_get_num_cluster_nodes(void);

/* Distributed and local cluster memory does not exist on one node: the
 * allocations return null for any arguments, the releases do nothing. */
void *kordo_dmalloc(size_t size, kordo_data_distribution_t policy, size_t num_dimensions, size_t *dimensions);
void kordo_dfree(void *ptr, size_t size);
void *kordo_lmalloc(size_t size);
void kordo_lfree(void *ptr, size_t size);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_CLUSTER_H */
