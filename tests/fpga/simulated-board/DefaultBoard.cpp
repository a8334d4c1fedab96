// Writes the default board of the FPGA libraries built over the simulated
// board into a folder: "default.bitinfo" and the description "default.board".
// Two vecdotExample accelerators (the sample's kernel), the send and receive
// accelerators of copies between devices, hardware instrumentation and the
// counter, so that every runtime variant, the tracing ones included, starts
// on it; the counter at the accelerators' 300 MHz, which the conversion of
// their event times to the trace clock assumes; DMA memory for the runtime's
// default 1 GiB pool beside the task library's own buffers, which costs only
// what is touched.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BlockBuilder.hpp"

namespace {

// The runtime's task-type hash of a device function's name.
uint32_t functionHash(const char *text)
{
	uint32_t h = 0;
	for (const unsigned char *c = (const unsigned char *) text; *c != 0; c++)
		h = h * 33 + *c;
	return h + (h >> 5);
}

bool write(const std::string &path, const void *data, size_t size)
{
	FILE *file = fopen(path.c_str(), "wb");
	if (file == nullptr || fwrite(data, 1, size, file) != size || fclose(file) != 0) {
		perror(path.c_str());
		return false;
	}
	return true;
}

} // namespace

int main(int argc, char **argv)
{
	// The count of vecdotExample accelerators may be given, for the
	// benchmarks' boards.
	const unsigned accelerators = (argc == 3) ? (unsigned) atoi(argv[2]) : 2;
	if ((argc != 2 && argc != 3) || accelerators < 1) {
		fprintf(stderr, "usage: %s <folder> [vecdotExample accelerators]\n", argv[0]);
		return 2;
	}
	const std::string folder = argv[1];
	const uint64_t vecdot = (uint64_t(1) << 32) | functionHash("vecdotExample");
	fpga_test::BlockBuilder builder;
	builder.types({{accelerators, vecdot, 300000, "vecdotExample"},
			{1, (uint64_t(1) << 32) | 3, 300000, "send"},
			{1, (uint64_t(1) << 32) | 4, 300000, "receive"}})
		.feature(BIT_FEATURE_INST)
		.feature(BIT_FEATURE_HWCOUNTER)
		.cmdIn(0xA0000000, 64)
		.cmdOut(0xA0100000, 64)
		.managedRstn(0xA0400000)
		.hwcounter(0xA0500000)
		.hwrVlnv("kordo.test:hwr:default:1.0");
	const std::vector<uint8_t> bytes = builder.bytes();
	char description[256];
	snprintf(description, sizeof(description),
		"# The default simulated board (written by fpga-simulated-default-board).\n"
		"bitinfo default.bitinfo\n"
		"dma-limit 2147483648\n"
		"kernel 0x%llx vecdot\n"
		"model 300000000\n",
		(unsigned long long) vecdot);
	if (!write(folder + "/default.bitinfo", bytes.data(), bytes.size())
			|| !write(folder + "/default.board", description, std::string(description).size()))
		return 1;
	return 0;
}
