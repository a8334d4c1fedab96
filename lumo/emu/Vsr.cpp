/*
 * Holds one label per row in a fixed array and prints the array as text at close. vsr_open sets
 * the row count and must come first; vsr_add then fills rows in whatever order the caller likes,
 * and vsr_close prints them by index.
 */
#include "Vsr.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>

#include "Messages.hpp"
#include "Stream.hpp"

namespace lumoemu {

vsr::~vsr()
{
	output_discard(out);
}

int vsr_open(vsr *r, int64_t nrows, const char *dir, const char *name)
{
	char path[pathMax + 1];
	int n = snprintf(path, sizeof(path), "%s/%s.row", dir, name);
	if (n < 0 || (size_t) n >= sizeof(path)) {
		error("vsr_open", "snprintf failed: path too long");
		return -1;
	}
	if (output_open(r->out, AT_FDCWD, path, OUTPUT_SMALL_BUFFER) != 0) {
		error("vsr_open", "cannot open ROW file '%s':", path);
		return -1;
	}
	r->path = path;
	r->nrows = nrows;
	// With nrows 0 one entry is still allocated, but vsr_add accepts no index and vsr_close prints
	// none.
	r->rows.reset(new (std::nothrow) vsr_row[nrows > 0 ? nrows : 1]);
	if (r->rows == nullptr) {
		error("vsr_open", "calloc failed:");
		output_discard(r->out);
		return -1;
	}
	return 0;
}

int vsr_add(vsr *r, int64_t row, const char *label)
{
	if (row < 0 || row >= r->nrows) {
		error("vsr_add", "index out of bounds");
		return -1;
	}
	vsr_row &entry = r->rows[row];
	// A separate flag marks the row as used, so an empty label counts as set too.
	if (entry.set) {
		error("vsr_add", "row %" PRId64 " already set to '%s'", row, entry.label.c_str());
		return -1;
	}
	if (strlen(label) >= MAX_VSR_LABEL) {
		error("vsr_add", "label '%s' too long", label);
		return -1;
	}
	entry.label = output_label(label);
	entry.set = 1;
	return 0;
}

int vsr_close(vsr *r)
{
	// The whole array is checked before the first line is printed, so a missing label never leaves
	// half a list behind.
	for (int64_t i = 0; i < r->nrows; i++) {
		if (!r->rows[i].set) {
			error("vsr_close", "row %" PRId64 " not set", i);
			return -1;
		}
	}
	if (r->out.f == nullptr) {
		error("vsr_close", "file '%s' is not open", r->path.c_str());
		return -1;
	}
	FILE *f = r->out.f;
	fputs("LEVEL NODE SIZE 1\n", f);
	fputs("hostname\n", f);
	fputs("\n", f);
	fprintf(f, "LEVEL THREAD SIZE %" PRId64 "\n", r->nrows);
	for (int64_t i = 0; i < r->nrows; i++)
		fprintf(f, "%s\n", r->rows[i].label.c_str());
	if (output_close(r->out) != 0) {
		error("vsr_close", "cannot write file '%s':", r->path.c_str());
		return -1;
	}
	return 0;
}

} // namespace lumoemu
