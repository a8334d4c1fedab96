// Linked only into the programs and libraries built over the simulated
// board (never into a test, which sets its board up itself): their board is
// the one that $KORDO_SIMULATED_BOARD describes, else an empty board, which
// answers like a machine without the FPGA.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "BoardFile.hpp"

namespace {

struct ProcessBoard {
	ProcessBoard()
	{
		const char *description = getenv("KORDO_SIMULATED_BOARD");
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
