#include <cassert>
#include <cstdint>
#include <cstring>

#include "APICheck.hpp"

bool APICheck::_apiHasBeenCheckedSuccessfully = false;

const kordo_api_versions_t APICheck::_runtimeAPIVersions = {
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
	kordo_taskwait_api,
};

static_assert(sizeof(kordo_api_versions_t) == 23 * sizeof(int32_t), "23 fields of 32 bits, no padding");

bool APICheck::check(const kordo_api_versions_t &record)
{
	// One comparison of the whole record, as 32-bit words: a program built
	// against other headers holds values that are no enumerator of these
	// types, so the fields must not be read as the enumerations.
	const bool same = (memcmp(&record, &_runtimeAPIVersions, sizeof(kordo_api_versions_t)) == 0);
	if (same)
		_apiHasBeenCheckedSuccessfully = true;
	return same;
}

bool kordo_api_has_been_checked_successfully()
{
	return APICheck::hasBeenCheckedSuccessfully();
}

extern "C" __attribute__((visibility("default"))) int kordo_check_api_versions(const kordo_api_versions_t *api_versions)
{
	assert(api_versions != nullptr);
	return APICheck::check(*api_versions) ? 1 : 0;
}
