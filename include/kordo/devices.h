#ifndef KORDO_DEVICES_H
#define KORDO_DEVICES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Device types of task implementations and compute places. */
typedef enum {
	kordo_host_device = 0,
	kordo_cuda_device = 1,
	kordo_openacc_device = 2,
	kordo_cluster_device = 3,
	kordo_opencl_device = 4,
	kordo_fpga_device = 5,
	kordo_broadcaster_device = 6,
	kordo_device_type_num = 7
} kordo_device_t;

/* The device C interface; the runtime's device side answers for the host
 * only until accelerators are built. */

/* Number of devices of the given type. */
int kordo_get_device_num(kordo_device_t device);
void kordo_device_memcpy(kordo_device_t device, size_t device_id, void *host_ptr, size_t size);
void kordo_set_home(kordo_device_t device, size_t device_id, void *host_ptr, size_t size);
void kordo_set_noflush(void *host_ptr, size_t size);
void kordo_print_directory(void);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_DEVICES_H */
