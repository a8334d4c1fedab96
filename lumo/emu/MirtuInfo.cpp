/*
 * Expands each line of the file into numbered entries of a fixed-size table, checking name length
 * and free space before it writes. Entries from lines before a failing one stay in the table.
 */
#include "MirtuInfo.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Messages.hpp"

namespace lumoemu {

namespace {

struct File {
	FILE *f;
	~File()
	{
		if (f != nullptr)
			fclose(f);
	}
};

} // namespace

int mirtu_info_load(mirtu_info &info, const char *path)
{
	info.nentries = 0;
	File file{fopen(path, "r")};
	if (file.f == nullptr)
		return 1;

	char *line = nullptr;
	size_t capacity = 0;
	// Captured by reference because getline may move the buffer as it grows.
	auto release = [&line] { free(line); };
	if (getline(&line, &capacity, file.f) < 0) {
		release();
		return 1;
	}

	int result = 0;
	ssize_t length;
	for (int number = 2; (length = getline(&line, &capacity, file.f)) >= 0; number++) {
		// The name cannot be longer than its line, so this buffer holds any.
		std::string name((size_t) length + 1, '\0');
		unsigned count = 0;
		// Suppressed fields are not counted, so 2 is a full match, even if the last number is
		// missing.
		if (sscanf(line, "%*s %u %s %*d", &count, &name[0]) < 2)
			continue;
		size_t nameLength = strlen(name.c_str());
		if (nameLength > mirtuNameMax) {
			error("mirtu_info_load", "%s: line %d: accelerator name longer than %zu characters", path, number,
				mirtuNameMax);
			result = -1;
			break;
		}
		// Comparing with the free space avoids overflow in a sum: with 126 entries, a count of 3
		// exceeds the 2 left.
		if (count > (unsigned) (mirtuInfoMax - info.nentries)) {
			error("mirtu_info_load", "%s: line %d: more than %d accelerator instances", path, number,
				mirtuInfoMax);
			result = -1;
			break;
		}
		for (unsigned instance = 1; instance <= count; instance++) {
			mirtu_info_entry &entry = info.entries[info.nentries++];
			memcpy(entry.name, name.c_str(), nameLength + 1);
			entry.instance = (int) instance;
		}
	}
	release();
	return result;
}

} // namespace lumoemu
