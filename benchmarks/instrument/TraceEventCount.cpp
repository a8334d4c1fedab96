// backends-trace-count <trace root>: the events of every stream below root,
// by code, one "<code> <count> <payload bytes of all of them>" line each,
// flush pairs included.  Walks the
// records without keeping them, so traces of millions of events count fast.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {
	uint64_t littleEndian(std::vector<char> const &bytes, size_t at, size_t width)
	{
		uint64_t value = 0;
		for (size_t i = 0; i < width; i++)
			value |= (uint64_t) (uint8_t) bytes[at + i] << (8 * i);
		return value;
	}

	struct Count {
		uint64_t events = 0;
		uint64_t payloadBytes = 0;
	};

	bool countStream(std::string const &path, std::map<std::string, Count> &counts)
	{
		std::ifstream in(path, std::ios::binary);
		std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		if (bytes.size() < 8 || std::string(bytes.data(), 4) != "lumo")
			return false;
		size_t at = 8;
		while (at + 12 <= bytes.size()) {
			const uint8_t flags = (uint8_t) bytes[at];
			size_t size = (flags & 0x0f) ? (flags & 0x0f) + 1u : 0u;
			if (flags & 0x10) {
				if (at + 16 > bytes.size())
					return false;
				size = 4 + (size_t) littleEndian(bytes, at + 12, 4);
			}
			Count &count = counts[std::string(&bytes[at + 1], 3)];
			count.events++;
			count.payloadBytes += size;
			at += 12 + size;
		}
		return at == bytes.size();
	}
}

int main(int argc, char **argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: %s <trace root>\n", argv[0]);
		return 2;
	}
	std::map<std::string, Count> counts;
	for (auto const &entry : std::filesystem::recursive_directory_iterator(argv[1])) {
		if (entry.is_regular_file() && entry.path().filename() == "stream.obs"
			&& !countStream(entry.path().string(), counts)) {
			fprintf(stderr, "%s: not a whole stream\n", entry.path().c_str());
			return 1;
		}
	}
	for (auto const &entry : counts)
		printf("%s %llu %llu\n", entry.first.c_str(), (unsigned long long) entry.second.events,
			(unsigned long long) entry.second.payloadBytes);
	return 0;
}
