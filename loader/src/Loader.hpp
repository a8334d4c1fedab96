#ifndef KORDO_LOADER_LOADER_HPP
#define KORDO_LOADER_LOADER_HPP

#include <atomic>

#define KORDO_LOADER_EXPORT __attribute__((visibility("default")))

// Shared by the parts of the loader library; none of it is exported.

//! The opened variant, or null.  Written only while the loader runs (from the
//! initialiser, or on demand from the first stub called before it); release
//! stores pair with the acquire loads of the resolvers on other threads.
extern std::atomic<void *> _kordo_lib_handle;

//! The installation's data directory, fixed when the library is built.
extern "C" const char _kordo_loader_data_dir[];

//! The line of the environment warning that points to the user guide.
extern "C" const char _kordo_loader_user_guide_line[];

//! Chooses, opens and accepts the variant; ends the process with status 1
//! on failure.  Returns at once when a variant is open.
void _kordo_loader();

//! 0 when a variant is open and accepted (or already was), -1 otherwise.
int _kordo_loader_impl();

//! Reads the configuration into _config and _kordo_config_path; 0 or -1.
int _kordo_loader_parse_config();

//! Releases the texts of _config, resetting each field to null.
void _kordo_loader_free_config();

//! secure_getenv: in a set-user-id or set-group-id program the environment
//! is not the program's owner's to trust.
const char *_kordo_loader_getenv(const char *name);

//! True in a set-user-id or set-group-id program.
bool _kordo_loader_is_secure();

#endif // KORDO_LOADER_LOADER_HPP
