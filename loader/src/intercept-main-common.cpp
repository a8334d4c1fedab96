// Finding the C library's start routine behind the program's own definition.
#include <cassert>
#include <cstddef>
#include <dlfcn.h>

#include "intercept-main-common.hpp"

extern "C" {

kordo_libc_start_main_t _kordo_loader_next_libc_start_main = nullptr;

void _kordo_resolve_next_start_main(const char *name)
{
	_kordo_loader_next_libc_start_main = reinterpret_cast<kordo_libc_start_main_t>(dlsym(RTLD_NEXT, name));
	assert(_kordo_loader_next_libc_start_main != NULL);
}

}
