#ifndef KORDO_API_CHECK_H
#define KORDO_API_CHECK_H

/*
 * The interface families of the C interface, each with the version that these
 * headers describe.  A program records the versions it was compiled against in
 * a kordo_api_versions_t and hands it to kordo_check_api_versions before it
 * starts the runtime.
 */

#ifdef __cplusplus
extern "C" {
#endif

enum kordo_api_check_api_t { kordo_api_check_api = 7 };
enum kordo_major_api_t { kordo_major_api = 3 };
enum kordo_blocking_api_t { kordo_blocking_api = 2 };
enum kordo_bootstrap_api_t { kordo_bootstrap_api = 2 };
enum kordo_cluster_api_t { kordo_cluster_api = 2 };
enum kordo_config_api_t { kordo_config_api = 1 };
enum kordo_cuda_device_api_t { kordo_cuda_device_api = 1 };
enum kordo_openacc_device_api_t { kordo_openacc_device_api = 1 };
enum kordo_fpga_device_api_t { kordo_fpga_device_api = 1 };
enum kordo_distributed_api_t { kordo_distributed_api = 1 };
enum kordo_final_api_t { kordo_final_api = 1 };
enum kordo_instantiation_api_t { kordo_instantiation_api = 6 };
enum kordo_library_mode_api_t { kordo_library_mode_api = 3 };
enum kordo_lint_api_t { kordo_lint_api = 1 };
enum kordo_locking_api_t { kordo_locking_api = 1 };
enum kordo_monitoring_api_t { kordo_monitoring_api = 1 };
enum kordo_polling_api_t { kordo_polling_api = 1 };
enum kordo_reductions_api_t { kordo_reductions_api = 2 };
enum kordo_task_constraints_api_t { kordo_task_constraints_api = 1 };
enum kordo_task_execution_api_t { kordo_task_execution_api = 1 };
enum kordo_task_info_registration_api_t { kordo_task_info_registration_api = 2 };
enum kordo_loop_api_t { kordo_loop_api = 6 };
enum kordo_taskwait_api_t { kordo_taskwait_api = 3 };

/* One version per family, in this fixed order; each field is 32 bits. */
typedef struct kordo_api_versions {
	enum kordo_api_check_api_t api_check_api_version;
	enum kordo_major_api_t major_api_version;
	enum kordo_blocking_api_t blocking_api_version;
	enum kordo_bootstrap_api_t bootstrap_api_version;
	enum kordo_cluster_api_t cluster_api_version;
	enum kordo_config_api_t config_api_version;
	enum kordo_cuda_device_api_t cuda_device_api_version;
	enum kordo_openacc_device_api_t openacc_device_api_version;
	enum kordo_fpga_device_api_t fpga_device_api_version;
	enum kordo_distributed_api_t distributed_api_version;
	enum kordo_final_api_t final_api_version;
	enum kordo_instantiation_api_t instantiation_api_version;
	enum kordo_library_mode_api_t library_mode_api_version;
	enum kordo_lint_api_t lint_api_version;
	enum kordo_locking_api_t locking_api_version;
	enum kordo_monitoring_api_t monitoring_api_version;
	enum kordo_polling_api_t polling_api_version;
	enum kordo_reductions_api_t reductions_api_version;
	enum kordo_task_constraints_api_t task_constraints_api_version;
	enum kordo_task_execution_api_t task_execution_api_version;
	enum kordo_task_info_registration_api_t task_info_registration_api_version;
	enum kordo_loop_api_t loop_api_version;
	enum kordo_taskwait_api_t taskwait_api_version;
} kordo_api_versions_t;

/* The versions of this header, in the record's order: the initialiser of
 * the record a program built against it hands to kordo_check_api_versions. */
#define KORDO_API_VERSIONS_INITIALIZER { \
	kordo_api_check_api, \
	kordo_major_api, \
	kordo_blocking_api, \
	kordo_bootstrap_api, \
	kordo_cluster_api, \
	kordo_config_api, \
	kordo_cuda_device_api, \
	kordo_openacc_device_api, \
	kordo_fpga_device_api, \
	kordo_distributed_api, \
	kordo_final_api, \
	kordo_instantiation_api, \
	kordo_library_mode_api, \
	kordo_lint_api, \
	kordo_locking_api, \
	kordo_monitoring_api, \
	kordo_polling_api, \
	kordo_reductions_api, \
	kordo_task_constraints_api, \
	kordo_task_execution_api, \
	kordo_task_info_registration_api, \
	kordo_loop_api, \
	kordo_taskwait_api \
}

/*
 * Compares the caller's record with the runtime's, field by field: 1 when all
 * 23 versions are equal, else 0 (older and newer versions both differ).  On 1
 * the runtime remembers the success, which kordo_preinit requires.  Prints
 * nothing; the caller reports a mismatch.  Called by the main thread before
 * the runtime starts.  api_versions must not be null.
 */
int kordo_check_api_versions(const kordo_api_versions_t *api_versions);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_API_CHECK_H */
