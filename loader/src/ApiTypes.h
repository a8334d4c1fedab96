#ifndef KORDO_LOADER_API_TYPES_H
#define KORDO_LOADER_API_TYPES_H

/*
 * The types that the prototypes of api.list name, in forms with the same
 * calling convention as the public headers' own: the stubs only pass values
 * through, so a record is an incomplete type, an enumeration its underlying
 * int and a handle an untyped pointer.  The stubs are compiled against these,
 * not against the public headers, so that the loader builds whatever part of
 * the interface the headers declare so far; the generated ApiCheck.c ties the
 * list to the headers.
 */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct kordo_task_info kordo_task_info_t;
typedef struct kordo_task_invocation_info kordo_task_invocation_info_t;
typedef struct kordo_api_versions kordo_api_versions_t;
typedef struct kordo_version kordo_version_t;
typedef struct kordo_runtime_info_entry kordo_runtime_info_entry_t;
typedef struct kordo_dist_memcpy_info kordo_dist_memcpy_info_t;

typedef int kordo_cpu_status_t;
typedef int kordo_device_t;
typedef int kordo_data_distribution_t;
typedef int kordo_bitmask_wildcard_t;
typedef int kordo_fpga_stat_t;
typedef int kordo_fpga_copy_t;
typedef int kordo_dist_copy_dir_t;

typedef uint64_t kordo_bitmask_t;
typedef int (*kordo_polling_service_t)(void *service_data);

typedef void *zolt_task_handle_t;
typedef void *zolt_task_attr_t;

#ifdef __cplusplus
}
#endif

#endif /* KORDO_LOADER_API_TYPES_H */
