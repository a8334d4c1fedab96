// lumoemu: replays a trace directory through the emulation models into the
// visualiser traces "cpu" and "thread".

#include "Emu.hpp"

int main(int argc, char *argv[])
{
	return lumoemu::lumoemu_main(argc, argv);
}
