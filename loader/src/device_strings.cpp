// The device names that compiled programs refer to by symbol.
extern "C" {

const char *kordo_hostcpu_device_name = "HOST";
const char *kordo_cuda_device_name = "CUDA";
const char *kordo_opencl_device_name = "OPENCL";
const char *kordo_cluster_device_name = "CLUSTER";
const char *kordo_fpga_device_name = "FPGA";

}
