/* The task interface as a C11 program sees it: the headers compile as C,
 * the records are laid out as declared, and the entry points link. */

#include <stddef.h>
#include <string.h>

#include <kordo.h>
#include <zolt.h>

/* Wrong alignment, field order or enumerator values stop the build here, before anything runs.
   What needs a linked program is left to main, which takes the addresses of four entry points and
   then registers one task type twice. It creates no task, so the type and its implementation only
   have to be valid records. The exit status tells which step failed: 1 to 3, or 0 for success. */
_Static_assert(_Alignof(kordo_task_info_t) == 64, "task-information records are 64-byte aligned");
_Static_assert(_Alignof(kordo_task_invocation_info_t) == 64, "invocation records are 64-byte aligned");
_Static_assert(offsetof(kordo_task_info_t, num_symbols) == 0, "num_symbols comes first");
_Static_assert(offsetof(kordo_task_info_t, register_depinfo) < offsetof(kordo_task_info_t, task_type_data), "field order");
_Static_assert(offsetof(kordo_task_info_t, task_type_data) < offsetof(kordo_task_info_t, arg_idx_table), "field order");
_Static_assert(offsetof(kordo_task_implementation_info_t, device_type_id) == 0, "device type comes first");
_Static_assert(sizeof(kordo_address_translation_entry_t) == 2 * sizeof(size_t), "two machine words");
/* Each flag is a separate bit, so flags combine with |: final and waiting give 1 + 16 = 17. */
_Static_assert(kordo_final_task == 1 && kordo_if_0_task == 2 && kordo_taskloop_task == 4 && kordo_taskfor_task == 8, "flag values");
_Static_assert(kordo_waiting_task == 16 && kordo_preallocated_args_block == 32 && kordo_verified_task == 64, "flag values");
_Static_assert(kordo_taskiter_task == 128 && kordo_update_task == 256, "flag values");
_Static_assert(kordo_host_device == 0 && kordo_fpga_device == 5 && kordo_broadcaster_device == 6, "device values");

/* The struct tags the instrumentation headers forward-declare. */
struct kordo_task_info_t *taggedInfo;
struct kordo_task_invocation_info_t *taggedInvocation;

static void body(void *args_block, void *device_env, kordo_address_translation_entry_t *table)
{
	(void) args_block;
	(void) device_env;
	(void) table;
}

static kordo_task_implementation_info_t implementation = {
	kordo_host_device, body, NULL, "c-task", "CInterfaceTest.c:30", NULL
};

/* Members left out start as zero, so task_type_data is null until registration sets it; main
   relies on that. */
static kordo_task_info_t info = {
	.num_symbols = 0,
	.implementation_count = 1,
	.implementations = &implementation,
};

int main(void)
{
	/* The cast gives differing signatures one element type; these pointers are only compared,
	   since calling through the wrong type is undefined. */
	void (*entryPoints[])(void) = {
		(void (*)(void)) kordo_create_task,
		(void (*)(void)) kordo_submit_task,
		(void (*)(void)) kordo_in_final,
		(void (*)(void)) kordo_in_serial_context,
	};
	for (size_t i = 0; i < sizeof(entryPoints) / sizeof(entryPoints[0]); ++i) {
		if (entryPoints[i] == NULL)
			return 1;
	}

	kordo_register_task_info(&info);
	if (info.task_type_data == NULL)
		return 2;
	/* Registering again changes nothing. */
	void *data = info.task_type_data;
	kordo_register_task_info(&info);
	return (info.task_type_data == data) ? 0 : 3;
}
