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

/*
 * The device C interface: the program steers the runtime's device directory,
 * which keeps, per host address range, where valid copies of the data live
 * (the host and every device) and moves them before tasks run and at
 * taskwaits.  Device types are kordo_device_t values; device numbers count
 * the devices of one type from 0.
 */

/* Number of devices of the type (for the host, its CPUs); 0 for a type the
 * runtime has none of, or an unknown type.  Any thread, once the runtime
 * runs. */
int kordo_get_device_num(kordo_device_t device);

/* Makes [host_ptr, host_ptr + size) valid on device device_id of the type:
 * creates a child of the calling task that reads the range (so it runs after
 * earlier writers of it; a later taskwait waits for it) and copies the data
 * there.  Only from inside a task; outside one, or with a device number the
 * type does not have, the process ends with a fatal error. */
void kordo_device_memcpy(kordo_device_t device, size_t device_id, void *host_ptr, size_t size);

/* Makes device device_id of the type the home of [host_ptr, host_ptr + size):
 * from the next taskwait on, the range's data is copied there instead of to
 * the host, and the directory keeps its entries.  Through a child of the
 * calling task that reads the range; the same requirements and errors as
 * kordo_device_memcpy. */
void kordo_set_home(kordo_device_t device, size_t device_id, void *host_ptr, size_t size);

/* At once, on the calling thread: the next taskwait neither copies
 * [host_ptr, host_ptr + size) home nor forgets where it lives (once). */
void kordo_set_noflush(void *host_ptr, size_t size);

/* Writes the directory's entries on standard output. */
void kordo_print_directory(void);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_DEVICES_H */
