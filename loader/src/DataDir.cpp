// The installation settings compiled into one build of the loader.  Kept in
// a source of their own so that the tests' builds of the loader differ from
// the installed one in this file only.
#include "Loader.hpp"

extern "C" const char _kordo_loader_data_dir[] = KORDO_LOADER_DATA_DIR;
extern "C" const char _kordo_loader_user_guide_line[] = KORDO_LOADER_USER_GUIDE_LINE;
