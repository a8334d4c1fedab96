// Helper program of the shutdown tests: starts and stops the runtime as a
// program's entry code does, with one mock device, while a spawned function
// of the program is still busy: after the device services have stopped it
// taskwaits for a device task's data (which must still come home) and then
// runs a host task with symbols (which must still find the directory).
// Prints what it saw; a watchdog ends a hung run with status 9.

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "DeviceRuntime.hpp"
#include "kordo.h"
#include "version/APICheck.hpp"

extern "C" {
	__attribute__((visibility("default"))) int _kordo_exit_with_error = 0;
}

using namespace DeviceTest;

namespace {
	long data[64];
	std::atomic<long> seenAfterTaskwait(-1);
	std::atomic<long> lateTaskSaw(-1);
	std::atomic<bool> functionEnded(false);

	void onAlarm(int)
	{
		const char text[] = "hung\n";
		if (write(1, text, sizeof(text) - 1) < 0) {
		}
		_exit(9);
	}

	void programFunction(void *)
	{
		static WorkType deviceType(kordo_fpga_device);
		static WorkType hostType(kordo_host_device, 1);

		Work *writer = new Work();
		writer->accesses = {{WRITE_ACCESS_TYPE, data, sizeof(data), 0}};
		writer->body = [](kordo_address_translation_entry_t *table) {
			long *device = translate(table, 0, data);
			for (int i = 0; i < 64; i++)
				device[i] = 1000 + i;
		};
		submit(deviceType, writer);

		// Past the device services' stop and the taskwait service's: the
		// shutdown now waits for this function.
		while (!DeviceDirectoryInstance::instance->shouldStopService())
			kordo_wait_for(1000);
		kordo_wait_for(20000);

		kordo_taskwait("after the device services");
		seenAfterTaskwait = data[63];

		Work *reader = new Work();
		reader->accesses = {{READ_ACCESS_TYPE, data, sizeof(data), 0}};
		reader->body = [](kordo_address_translation_entry_t *) { lateTaskSaw = data[0]; };
		submit(hostType, reader);
		kordo_taskwait("late host task");
		functionEnded = true;
	}
}

int main()
{
	signal(SIGALRM, onAlarm);
	alarm(120);

	MockConfig config;
	config.devices = 1;
	useMockDevices(config);
	if (kordo_check_api_versions(&APICheck::_runtimeAPIVersions) != 1)
		return 2;
	kordo_preinit();
	kordo_spawn_function(programFunction, nullptr, nullptr, nullptr, "program function");
	kordo_init();
	// The device task ran before its service is told to stop.
	while (mock(0)->tasksFinished.load() == 0)
		usleep(1000);
	kordo_shutdown();
	clearMockDevices();

	printf("function-ended=%d\n", functionEnded.load() ? 1 : 0);
	printf("seen-after-taskwait=%ld\n", seenAfterTaskwait.load());
	printf("late-task-saw=%ld\n", lateTaskSaw.load());
	return 0;
}
