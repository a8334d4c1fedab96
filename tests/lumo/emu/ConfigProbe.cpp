// Without arguments, prints the configuration folder compiled into the
// library it is linked with.  With a trace directory, copies the window
// configurations into it as the emulator does when it starts
// (recorder_init): status 0, or 1 after the messages.

#include <cstdio>

#include "emu/Cfg.hpp"
#include "emu/Messages.hpp"
#include "emu/Recorder.hpp"

int main(int argc, char **argv)
{
	lumoemu::progname = "lumoemu";
	if (argc < 2) {
		printf("%s\n", lumoemu::installed_config_dir);
		return 0;
	}
	lumoemu::recorder r;
	return lumoemu::recorder_init(&r, argv[1]) == 0 ? 0 : 1;
}
