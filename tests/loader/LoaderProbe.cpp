// Helper program of the loader tests, linked with one build of the loader
// only.  Each argument is one command; a command that stops the process
// (a loader error) leaves the later ones undone.
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ApiTypes.h"
#include "CallWithZeros.hpp"
#include "LoaderExports.h"

extern "C" {
void kordo_config_assert(const char *config_conditions);
void kordo_register_readwrite_depinfo(void *handler, void *start, size_t length, int symbol_index);
void kordo_register_commutative_depinfo(void *handler, void *start, size_t length, int symbol_index);
void kordo_register_weak_read_depinfo(void *handler, void *start, size_t length, int symbol_index);
int kordo_in_final(void);
double kordo_get_predicted_elapsed_time(void);
void kordo_create_loop(kordo_task_info_t *, kordo_task_invocation_info_t *, const char *, size_t, void **, void **,
	size_t, size_t, size_t, size_t, size_t, size_t);
void kordo_taskwait(const char *invocation_source);
void kordo_release_read_2(void *, long, long, long, long, long, long);
void kordo_lint_register_region_read_2(void *, long, long, long, long, long, long);
void kordo_register_region_read_depinfo2(void *, int, const char *, void *, long, long, long, long, long, long);
}

static const char *text(const char *value)
{
	return (value != nullptr) ? value : "(null)";
}

int main(int argc, char **argv)
{
	for (int i = 1; i < argc; i++) {
		const std::string command(argv[i]);
		if (command == "config") {
			printf("dependencies=%s instrument=%s library_path=%s report_prefix=%s debug=%d verbose=%d warn_envars=%d\n",
				text(_config.dependencies), text(_config.instrument), text(_config.library_path), text(_config.report_prefix),
				_config.debug, _config.verbose, _config.warn_envars);
			printf("config_path=%s\ndefault_path=%s\n", _kordo_config_path, _kordo_default_config_path);
		} else if (command == "assert") {
			kordo_config_assert("a == b");
		} else if (command == "every") {
			callEveryFunction();
		} else if (command == "readwrite") {
			kordo_register_readwrite_depinfo((void *) 0x10, (void *) 0x20, 48, 3);
		} else if (command == "commutative") {
			for (int call = 0; call < 1000; call++)
				kordo_register_commutative_depinfo((void *) 0x10, (void *) 0x20, 48, 3);
		} else if (command == "weak-read") {
			kordo_register_weak_read_depinfo(nullptr, nullptr, 0, 0);
		} else if (command == "final") {
			printf("final=%d\n", kordo_in_final());
			printf("final=%d\n", kordo_in_final());
		} else if (command == "elapsed") {
			printf("elapsed=%.17g\n", kordo_get_predicted_elapsed_time());
		} else if (command == "loop") {
			kordo_create_loop(nullptr, nullptr, "label", 1, nullptr, nullptr, 2, 3, 4, 5, 6, 7);
		} else if (command == "taskwait") {
			kordo_taskwait("here");
		} else if (command == "release2") {
			kordo_release_read_2(nullptr, 1, 0, 1, 1, 0, 1);
			kordo_lint_register_region_read_2(nullptr, 1, 0, 1, 1, 0, 1);
		} else if (command == "region2") {
			kordo_register_region_read_depinfo2(nullptr, 0, "x", nullptr, 1, 0, 1, 1, 0, 1);
		} else if (command == "runtime-path") {
			const char *first = kordo_get_runtime_path();
			printf("runtime_path=%s same=%d\n", first, first == kordo_get_runtime_path());
		} else if (command == "threads") {
			// Racing first calls of the same stubs and of the runtime path.
			std::vector<std::thread> threads;
			std::vector<const char *> paths(8);
			for (int t = 0; t < 8; t++) {
				threads.emplace_back([t, &paths]() {
					paths[t] = kordo_get_runtime_path();
					for (int call = 0; call < 100; call++)
						kordo_register_readwrite_depinfo(nullptr, nullptr, 0, 0);
				});
			}
			for (std::thread &thread : threads)
				thread.join();
			bool same = true;
			for (const char *path : paths)
				same = same && path == paths[0];
			printf("threads same=%d\n", same);
		} else {
			printf("unknown command %s\n", argv[i]);
			return 2;
		}
		printf("done %s\n", argv[i]);
		fflush(stdout);
	}
	return 0;
}
