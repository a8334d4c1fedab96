#ifndef KORDO_FPGA_DEVICE_ENVIRONMENT_H
#define KORDO_FPGA_DEVICE_ENVIRONMENT_H

#ifdef __cplusplus
extern "C" {
#endif

/*
 * What an FPGA implementation's body receives as its device environment:
 * the task library's handle of the hardware task and a flag the runtime sets
 * to 1 once the hardware has finished it.  Written by the runtime before the
 * body runs; the body only reads it.
 */
typedef struct kordo_fpga_device_environment_t {
	void *taskHandle;
	char taskFinished;
} kordo_fpga_device_environment_t;

#ifdef __cplusplus
}
#endif

#endif /* KORDO_FPGA_DEVICE_ENVIRONMENT_H */
