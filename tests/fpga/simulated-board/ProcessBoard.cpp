// Linked only into the programs and libraries built over the simulated
// board (never into a test, which sets its board up itself): their board is
// the one that $FPGA_SIMULATED_BOARD describes, else the default board when
// they were built with one (the FPGA libraries: KORDO_SIMULATED_DEFAULT_BOARD),
// else an empty board, which answers like a machine without the FPGA.
//
// The variable is not KORDO_-prefixed: the runtime's loader warns about
// every KORDO_ variable it does not know, and this one is the test board's,
// not the runtime's.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "BoardFile.hpp"

namespace {

struct ProcessBoard {
	ProcessBoard()
	{
		const char *description = getenv("FPGA_SIMULATED_BOARD");
#ifdef KORDO_SIMULATED_DEFAULT_BOARD
		if (description == nullptr || description[0] == '\0')
			description = KORDO_SIMULATED_DEFAULT_BOARD;
#endif
		if (description == nullptr || description[0] == '\0')
			return;
		std::string error;
		if (!simboard::loadBoardFile(description, error)) {
			fprintf(stderr, "simulated board: %s\n", error.c_str());
			_exit(125);
		}
	}
} processBoard;

} // namespace
