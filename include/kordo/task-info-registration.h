#ifndef KORDO_TASK_INFO_REGISTRATION_H
#define KORDO_TASK_INFO_REGISTRATION_H

#include <stddef.h>

#include "devices.h"
#include "loop.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A task's priority: larger runs earlier when priority scheduling is on. */
typedef long kordo_priority_t;

/* Scheduling constraints of a task, filled by get_constraints. */
typedef struct kordo_task_constraints_t {
	size_t cost;
} kordo_task_constraints_t;

/* One entry per task argument given to a device implementation's body: the
 * host address and its translation on the device. */
typedef struct kordo_address_translation_entry_t {
	size_t local_address;
	size_t device_address;
} kordo_address_translation_entry_t;

/*
 * One implementation of a task type, for one device type.
 *
 * run: the body; receives the arguments block, the address of the task's
 * device environment (see fpga-device-environment.h; unused by host bodies)
 * and the address-translation table (null for host bodies).  Null for a task
 * type without code.
 * get_constraints: optional; fills the constraints from the arguments block.
 * task_type_label: the task type's name, or null (the runtime then names it
 * "Unlabeled" followed by a number).
 * declaration_source: where the task construct is written; required.
 * device_function_name: the device function's name; required for FPGA and
 * broadcaster implementations, optional otherwise.
 */
typedef struct kordo_task_implementation_info_t {
	int device_type_id;
	void (*run)(void *args_block, void *device_env, kordo_address_translation_entry_t *translation_table);
	void (*get_constraints)(void *args_block, kordo_task_constraints_t *constraints);
	const char *task_type_label;
	const char *declaration_source;
	const char *device_function_name;
} kordo_task_implementation_info_t;

/*
 * A task type, emitted once per task construct by the compiler and kept by
 * the program for as long as tasks of the type may exist.  The runtime keys
 * the type by the record's address, never copies it and writes only
 * task_type_data.  Every callback may be null unless stated otherwise.
 *
 * register_depinfo: declares the accesses of the task whose arguments block
 * is given, through the dependency-registration functions, passing handler
 * unchanged; loop_bounds is the task's range for loop tasks, else null.
 * onready_action: run once when the task's accesses are satisfied, before it
 * is queued; it may register events that delay the task.
 * get_priority: writes the task's priority.
 * implementation_count: must be 1; implementations: that implementation.
 * destroy_args_block: run on the arguments block before its memory is freed.
 * duplicate_args_block: copies an arguments block for a loop chunk.
 * reduction_initializers / reduction_combiners: one per reduction.
 * task_type_data: owned by the runtime; set at registration.
 * iter_condition: iteration condition of iterative tasks.
 * num_args, sizeof_table, offset_table, arg_idx_table: per-argument size,
 * offset in the arguments block and symbol index, read by the FPGA layer.
 */
typedef struct kordo_task_info_t {
	int num_symbols;
	void (*register_depinfo)(void *args_block, void *loop_bounds, void *handler);
	void (*onready_action)(void *args_block);
	void (*get_priority)(void *args_block, kordo_priority_t *priority);
	int implementation_count;
	kordo_task_implementation_info_t *implementations;
	void (*destroy_args_block)(void *args_block);
	void (*duplicate_args_block)(const void *args_block, void **new_args_block);
	void (**reduction_initializers)(void *oss_priv, void *oss_orig, size_t size);
	void (**reduction_combiners)(void *oss_out, void *oss_in, size_t size);
	void *task_type_data;
	void (*iter_condition)(void *args_block, unsigned char *result);
	int num_args;
	int *sizeof_table;
	int *offset_table;
	int *arg_idx_table;
} __attribute__((aligned(64))) kordo_task_info_t;

/*
 * Registers a task type before its first task is created.  Any thread may
 * call it at any time, also before the runtime starts (from a load-time
 * constructor) and concurrently with other registrations.  Registering the
 * same record again changes nothing.  The record must have one
 * implementation with a declaration_source (and, for FPGA or broadcaster
 * implementations, a device_function_name): a record without them is a
 * program error that stops the process in the debug runtime.  The record
 * stays the caller's and must outlive every task of the type.
 */
void kordo_register_task_info(kordo_task_info_t *task_info);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_TASK_INFO_REGISTRATION_H */
