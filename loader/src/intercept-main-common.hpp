#ifndef KORDO_LOADER_INTERCEPT_MAIN_COMMON_HPP
#define KORDO_LOADER_INTERCEPT_MAIN_COMMON_HPP

// Shared by the parts of the main-wrapper object; linked into the program,
// so nothing here but the wrapped main is visible outside it.

#define KORDO_ENTRY_HIDDEN __attribute__((visibility("hidden")))

extern "C" {

typedef int (*kordo_main_function_t)(int argc, char **argv, char **envp);

typedef int (*kordo_libc_start_main_t)(
	kordo_main_function_t main, int argc, char **argv,
	void (*init)(void), void (*fini)(void), void (*rtld_fini)(void), void *stack_end);

//! The program's own main, stored once by the start routine before any
//! thread but the initial one exists; read by the main task.
extern kordo_main_function_t _kordo_loader_wrapped_main;

//! The C library's start routine, found by _kordo_resolve_next_start_main.
extern KORDO_ENTRY_HIDDEN kordo_libc_start_main_t _kordo_loader_next_libc_start_main;

//! Stores the next definition of name after this object in the symbol search
//! order into _kordo_loader_next_libc_start_main; asserts that one exists.
KORDO_ENTRY_HIDDEN void _kordo_resolve_next_start_main(const char *name);

//! Runs in the place of the program's main on the initial thread: brings the
//! runtime up, runs main as the task "main", waits for it, shuts the runtime
//! down and returns main's result (or the start-up error's status).
int _kordo_loader_main(int argc, char **argv, char **envp);

}

#endif // KORDO_LOADER_INTERCEPT_MAIN_COMMON_HPP
