// The program's definition of the GNU C library's start routine.  The
// program's start code calls __libc_start_main; the static linker binds that
// call to this definition, which passes _kordo_loader_main to the C
// library's own routine in the place of main.
#include <cassert>

#include "intercept-main-common.hpp"

extern "C" {

kordo_main_function_t _kordo_loader_wrapped_main = nullptr;

int __libc_start_main(
	kordo_main_function_t main, int argc, char **argv,
	void (*init)(void), void (*fini)(void), void (*rtld_fini)(void), void *stack_end)
{
	_kordo_resolve_next_start_main("__libc_start_main");
	assert(_kordo_loader_wrapped_main == 0);
	_kordo_loader_wrapped_main = main;
	return _kordo_loader_next_libc_start_main(_kordo_loader_main, argc, argv, init, fini, rtld_fini, stack_end);
}

}
