/*
 * Reads a per-host table of clock offsets and spreads it over the emulated system in two steps,
 * from host entry to looms and from loom to streams. load_clock_offsets finds and opens the file
 * and hands it to clkoff_load, which parses the rows and rejects a table without entries.
 * init_offsets then applies the table and must run while the streams have no current event yet. In
 * looms and streams alike, an offset of zero counts as not set. Failures come back as -1, with a
 * message from the levels they pass through.
 */
#include "ClockOffsets.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "Messages.hpp"
#include "System.hpp"

namespace lumoemu {

namespace {

// Lines are read in pieces of at most 1023 characters.
constexpr size_t lineMax = 1024;

int cadd(clkoff &table, const clkoff_entry &entry)
{
	if (table.byName.count(entry.name) != 0) {
		error("cadd", "entry with name '%s' already exists", entry.name.c_str());
		return -1;
	}
	// The size before push_back is the position the new entry is about to take, so these two lines
	// must stay in this order.
	table.byName[entry.name] = table.entries.size();
	table.entries.push_back(entry);
	table.nentries++;
	return 0;
}

int cparse(clkoff &table, FILE *file)
{
	char line[lineMax];
	if (fgets(line, sizeof(line), file) == nullptr) {
		error("cparse", "missing header line in clock offset");
		return -1;
	}

	// A host name cannot be longer than the line it is read from.
	char name[lineMax];
	int number = 1;
	for (; fgets(line, sizeof(line), file) != nullptr; number++) {
		if (line[0] == '\n')
			continue;

		clkoff_entry entry;
		long long index = 0;
		errno = 0;
		// The width 1023 leaves one byte of name for the terminator. A row with fewer than five
		// converted fields, such as 4 when the last number is missing, rejects the whole table.
		int fields = sscanf(line, "%lld%1023s %lf %lf %lf", &index, name, &entry.offset, &entry.mean,
			&entry.stdev);
		if (fields == EOF) {
			// Only blanks: the table ends here, as at the end of the file.
			if (ferror(file)) {
				error("cparse", "fscanf() failed in line %d", number);
				return -1;
			}
			break;
		}
		if (fields != 5) {
			error("cparse", "fscanf() read %d instead of 5 fields in line %d", fields, number);
			return -1;
		}
		entry.index = index;
		entry.name = name;
		if (cadd(table, entry) != 0) {
			error("cparse", "cannot add entry of line %d", number);
			return -1;
		}
	}
	if (ferror(file)) {
		error("cparse", "fscanf() failed in line %d", number);
		return -1;
	}
	return 0;
}

int cindex(const clkoff &table)
{
	// The entries are kept in file order as they are read.
	if (table.nentries == 0) {
		// A file that holds only its header fails here, so an empty table after a successful load
		// means that the default file was absent.
		error("cindex", "no entries");
		return -1;
	}
	return 0;
}

// The entry's offset in whole nanoseconds, truncated toward zero; false for
// a value that int64 cannot hold (the conversion would be undefined).
bool offset_ns(double offset, int64_t &ns)
{
	// 2^63 is exact as a double; every double below it converts.
	if (!std::isfinite(offset) || offset >= 9223372036854775808.0 || offset < -9223372036854775808.0)
		return false;
	// 1500.9 becomes 1500 and -1500.9 becomes -1500.
	ns = (int64_t) offset;
	return true;
}

int parse_clkoff_entry(system &sys, const clkoff_entry &entry)
{
	int64_t offset;
	if (!offset_ns(entry.offset, offset)) {
		error("parse_clkoff_entry", "clock offset %g of host '%s' out of range", entry.offset, entry.name.c_str());
		return -1;
	}
	bool matched = false;
	// The loop does not stop at the first match, because several looms can share one host name and
	// each needs the offset.
	for (const auto &l : sys.looms) {
		if (l->hostname != entry.name)
			continue;
		if (l->clockOffset != 0) {
			error("parse_clkoff_entry", "loom %s already has a clock offset", l->name.c_str());
			return -1;
		}
		l->clockOffset = offset;
		matched = true;
	}
	if (!matched) {
		error("parse_clkoff_entry", "cannot find loom with hostname '%s'", entry.name.c_str());
		return -1;
	}
	return 0;
}

int stream_clkoff_set(stream &s, int64_t offset)
{
	if (s.currentEvent != nullptr) {
		error("stream_clkoff_set", "cannot set clokoff in started stream '%s'", s.relpath.c_str());
		return -1;
	}
	if (s.clockOffset != 0) {
		error("stream_clkoff_set", "stream '%s' already has a clock offset", s.relpath.c_str());
		return -1;
	}
	s.clockOffset = offset;
	return 0;
}

} // namespace

int clkoff_load(clkoff &table, FILE *file)
{
	if (cparse(table, file) != 0) {
		error("clkoff_load", "failed parsing clock table");
		return -1;
	}
	if (cindex(table) != 0) {
		error("clkoff_load", "failed indexing table");
		return -1;
	}
	return 0;
}

int load_clock_offsets(clkoff &table, const emu_args &args)
{
	std::string path;
	FILE *file;
	if (args.clockOffsetFile != nullptr) {
		path = args.clockOffsetFile;
		file = fopen(path.c_str(), "r");
		if (file == nullptr) {
			error("load_clock_offsets", "fopen %s failed:", path.c_str());
			return -1;
		}
	} else {
		path = std::string(args.tracedir != nullptr ? args.tracedir : "") + "/clock-offsets.txt";
		if (path.size() > pathMax) {
			error("load_clock_offsets", "path too long");
			return -1;
		}
		file = fopen(path.c_str(), "r");
		if (file == nullptr) {
			// Only the default file may be missing; a file named in the arguments must open. errno
			// has to be read before another call can change it.
			if (errno == ENOENT)
				return 0;
			error("load_clock_offsets", "fopen %s failed:", path.c_str());
			return -1;
		}
	}

	int result = clkoff_load(table, file);
	if (result == 0)
		info("loaded clock offset table from '%s' with %d entries", path.c_str(), table.nentries);
	else
		error("load_clock_offsets", "clkoff_load failed");
	fclose(file);
	return result;
}

int init_offsets(system &sys, const clkoff &table)
{
	if (table.nentries == 0) {
		if (sys.looms.size() > 1)
			warning("no clock offset file loaded with %zd looms", (ssize_t) sys.looms.size());
	} else {
		for (size_t i = 0; i < table.entries.size(); i++) {
			if (parse_clkoff_entry(sys, table.entries[i]) != 0) {
				error("init_offsets", "cannot parse clock offset entry %d", (int) i);
				return -1;
			}
		}
	}

	if (sys.tr == nullptr)
		return 0;
	// The streams copy from their looms, so this loop has to come after the table entries are
	// applied. Streams without an lpt are left alone.
	for (const auto &s : sys.tr->streams) {
		lpt *entry = system_get_lpt(*s);
		if (entry == nullptr)
			continue;
		if (stream_clkoff_set(*s, entry->l->clockOffset) != 0) {
			error("init_offsets", "cannot set clock offset");
			return -1;
		}
	}
	return 0;
}

} // namespace lumoemu
