// The configuration folder that cfg_generate copies when LUMO_CONFIG_DIR is
// not set, compiled in from the installation prefix.  In a file of its own
// so that the tests can build the library around a staged installation.

#include "Cfg.hpp"

#ifndef LUMO_EMU_CONFIG_DIR
#error "LUMO_EMU_CONFIG_DIR must name the installed configuration folder"
#endif

namespace lumoemu {

const char *const installed_config_dir = LUMO_EMU_CONFIG_DIR;

} // namespace lumoemu
