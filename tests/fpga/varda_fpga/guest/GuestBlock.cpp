// Writes the block that the ARM boot test's emulator puts at 0x4f000000: two
// accelerators, queues and registers in the pages after it (the memory kept
// from the guest's kernel), no spawn-out queue.
#include <cstdio>
#include <vector>

#include "BlockBuilder.hpp"

int main(int argc, char **argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: %s <block file>\n", argv[0]);
		return 2;
	}
	fpga_test::BlockBuilder builder;
	builder.types({{2, 0x0100000000ULL | 0x9A3BC5D1, 300000, "guest"}})
		.cmdIn(0x4f001000, 256)
		.cmdOut(0x4f002000, 256)
		.spawnIn(0x4f003000, 512)
		.spawnOut(0x4f004000, 0)
		.managedRstn(0x4f005000)
		.hwcounter(0x4f006000)
		.hwrVlnv("varda.example:hwr:guest:1.0");
	const std::vector<uint8_t> bytes = builder.bytes();
	FILE *file = fopen(argv[1], "wb");
	if (file == nullptr || fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || fclose(file) != 0) {
		perror(argv[1]);
		return 1;
	}
	return 0;
}
