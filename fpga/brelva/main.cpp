// brelva [-u]: prints the bitstream information of the loaded FPGA bitstream,
// or only its user id.  The block is read before the options are looked at.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "bitinfo.h"
#include "brelva.h"
#include "device-calls.h"
#include "device-files.h"

namespace {

int run(uint32_t *bitinfo, int argc, char **argv)
{
	const int fd = fpgaDeviceOpen(VARDA_FPGA_BITINFO_FILE, O_RDONLY, 0);
	if (fd < 0) {
		perror("Unable to open bitinfo file " VARDA_FPGA_BITINFO_FILE);
		return 1;
	}
	const int readStatus = bitinfo_read(fd, bitinfo);
	// The read's error is the one to report, whatever closing does to errno.
	const int readError = errno;
	fpgaDeviceClose(fd);
	if (readStatus != 0) {
		errno = readError;
		perror("Unable to read bitinfo");
		return 1;
	}

	bool userIdOnly = false;
	int option;
	while ((option = getopt(argc, argv, "u")) != -1) {
		if (option != 'u')
			return 1;
		userIdOnly = true;
	}

	const uint32_t version = bitinfo_get_version(bitinfo);
	if (version < BITINFO_MIN_VERSION) {
		fprintf(stderr, "Found bitinfo version %u, which is older than minimum supported version %u\n", version,
			static_cast<unsigned>(BITINFO_MIN_VERSION));
		return 1;
	}
	if (userIdOnly) {
		brelvaReportUserId(bitinfo, stdout);
		return 0;
	}
	return brelvaReport(bitinfo, stdout);
}

} // namespace

int main(int argc, char **argv)
{
	uint32_t *bitinfo = static_cast<uint32_t *>(fpgaHostAllocate(BITINFO_SIZE));
	if (bitinfo == nullptr) {
		perror("Unable to allocate memory for the bitinfo");
		return 1;
	}
	const int status = run(bitinfo, argc, argv);
	fpgaHostFree(bitinfo);
	return status;
}
