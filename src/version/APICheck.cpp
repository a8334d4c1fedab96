#include <cassert>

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

static_assert(sizeof(kordo_api_versions_t) == 23 * sizeof(int), "23 fields of 32 bits");

bool APICheck::check(const kordo_api_versions_t &record)
{
	const kordo_api_versions_t &own = _runtimeAPIVersions;
	// Field by field: the record may hold values of no enumerator, and
	// padding-free as it is, a byte comparison would hide which field is
	// meant.
	const bool same =
		record.api_check_api_version == own.api_check_api_version
		&& record.major_api_version == own.major_api_version
		&& record.blocking_api_version == own.blocking_api_version
		&& record.bootstrap_api_version == own.bootstrap_api_version
		&& record.cluster_api_version == own.cluster_api_version
		&& record.config_api_version == own.config_api_version
		&& record.cuda_device_api_version == own.cuda_device_api_version
		&& record.openacc_device_api_version == own.openacc_device_api_version
		&& record.fpga_device_api_version == own.fpga_device_api_version
		&& record.distributed_api_version == own.distributed_api_version
		&& record.final_api_version == own.final_api_version
		&& record.instantiation_api_version == own.instantiation_api_version
		&& record.library_mode_api_version == own.library_mode_api_version
		&& record.lint_api_version == own.lint_api_version
		&& record.locking_api_version == own.locking_api_version
		&& record.monitoring_api_version == own.monitoring_api_version
		&& record.polling_api_version == own.polling_api_version
		&& record.reductions_api_version == own.reductions_api_version
		&& record.task_constraints_api_version == own.task_constraints_api_version
		&& record.task_execution_api_version == own.task_execution_api_version
		&& record.task_info_registration_api_version == own.task_info_registration_api_version
		&& record.loop_api_version == own.loop_api_version
		&& record.taskwait_api_version == own.taskwait_api_version;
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
