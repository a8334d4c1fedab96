#ifndef LUMO_EMU_CFG_HPP
#define LUMO_EMU_CFG_HPP

// The window configurations of the visualiser in a trace directory: the
// "cfg" folder copied from the configuration folder, and single-window
// files written by the models.
//
// Everything created below the trace directory is created without following
// symbolic links: a trace directory may come from someone else, and a link
// planted as "cfg" (or as a folder on a window file's path) would otherwise
// send the writes to any place the user may write.  The trace directory
// itself is the user's choice and is followed, as is the configuration
// folder that is copied.

namespace lumoemu {

struct recorder;

// The configuration folder installed with the trace tools ("share/lumo" of
// the installation), compiled in.
extern const char *const installed_config_dir;

// Copies the configuration folder (LUMO_CONFIG_DIR, else the installed one)
// to "<output directory>/cfg".  An existing "cfg" of any kind only warns.
// 0 or -1.
int cfg_generate(const recorder *r);

// Copies the folder source, recursively and following links, to the new
// folder destination (its last component is created, never followed).  An
// entry that fails is reported and skipped; then the copy fails.  0 or -1.
int copy_recursive(const char *source, const char *destination);

// Writes the window configuration of event type index + 200, titled by
// title_format applied to argument (cut to 1023 characters), at path, a
// path relative to the folder root: every missing folder on the way is
// created with mode 0755 and none is followed if it is a link (a ".."
// component is refused), so the file lands below root.  root is followed.
// 0 or -1.
int write_cfg(const char *root, const char *path, long index, const char *title_format, const char *argument);

} // namespace lumoemu

#endif // LUMO_EMU_CFG_HPP
