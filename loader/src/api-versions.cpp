// The interface versions that the program was compiled against, compared
// byte for byte with the runtime's own record before the runtime starts.
#include <kordo/api-check.h>

static_assert(sizeof(kordo_api_versions_t) == 23 * 4, "the record is 23 32-bit versions");

extern "C" const kordo_api_versions_t __user_code_expected_kordo_api_versions = {
	kordo_api_check_api,
	kordo_major_api,
	kordo_blocking_api,
	kordo_bootstrap_api,
	kordo_cluster_api,
	kordo_config_api,
	kordo_cuda_device_api,
	kordo_openacc_device_api,
	kordo_fpga_device_api,
	kordo_distributed_api,
	kordo_final_api,
	kordo_instantiation_api,
	kordo_library_mode_api,
	kordo_lint_api,
	kordo_locking_api,
	kordo_monitoring_api,
	kordo_polling_api,
	kordo_reductions_api,
	kordo_task_constraints_api,
	kordo_task_execution_api,
	kordo_task_info_registration_api,
	kordo_loop_api,
	kordo_taskwait_api
};
