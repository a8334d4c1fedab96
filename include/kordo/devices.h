#ifndef KORDO_DEVICES_H
#define KORDO_DEVICES_H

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

#endif /* KORDO_DEVICES_H */
