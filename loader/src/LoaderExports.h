#ifndef KORDO_LOADER_EXPORTS_H
#define KORDO_LOADER_EXPORTS_H

/*
 * The data objects that the loader library exports for the runtime and for
 * the program entry objects.  The loader fills _config and the two paths in
 * its initialiser, before any program code runs, and never moves them; the
 * error text and flag only have their storage here.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KORDO_LOADER_PATH_SIZE 4096
#define KORDO_LOADER_ERROR_TEXT_SIZE 8192

/* The field order is part of the interface: the entry objects read fields by
 * position.  Texts are owned heap copies, null when unset or empty; the
 * integers are 0 or 1. */
typedef struct kordo_loader_config {
	char *dependencies;
	char *instrument;
	char *library_path;
	char *report_prefix;
	int32_t debug;
	int32_t verbose;
	int32_t warn_envars;
} kordo_loader_config_t;

extern kordo_loader_config_t _config;
extern char _kordo_config_path[KORDO_LOADER_PATH_SIZE];
extern char _kordo_default_config_path[KORDO_LOADER_PATH_SIZE];
extern char _kordo_error_text[KORDO_LOADER_ERROR_TEXT_SIZE];
extern int _kordo_exit_with_error;

/* The file name of the opened runtime variant (the file that defines
 * kordo_preinit), or the dynamic linker's error text when it has none.
 * Opens the variant first when that has not happened yet, ending the process
 * with status 1 when it fails.  Computed once; every caller, on any thread,
 * gets the same text, owned by the loader. */
const char *kordo_get_runtime_path(void);

/* Gives the loader its link dependency on libjemalloc-kordo, so that the
 * allocator is loaded with the loader, before any variant.  Nothing calls it. */
void _kordo_loader_force_external_libs_linking(void);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_LOADER_EXPORTS_H */
