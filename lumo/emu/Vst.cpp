#include "Vst.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>

#include "DebugMessage.hpp"
#include "Stream.hpp"

namespace lumoemu {

namespace {

// The header with its fixed-width end time.
int write_header(vst *v, int64_t endTime)
{
	return fprintf(v->out.f, "#Vistel (19/01/38 at 03:14):%020lld_ns:0:1:1(%d:1)\n",
		(long long) endTime, (int) v->nrows) < 0 ? -1 : 0;
}

// Decimal digits of x at p; returns the end.
char *put_int(char *p, int64_t x)
{
	uint64_t magnitude = (uint64_t) x;
	if (x < 0) {
		*p++ = '-';
		magnitude = 0 - magnitude;
	}
	char digits[20];
	int n = 0;
	do {
		digits[n++] = (char) ('0' + magnitude % 10);
		magnitude /= 10;
	} while (magnitude != 0);
	while (n > 0)
		*p++ = digits[--n];
	return p;
}

// "2:0:1:1:<row>:<time>:<type>:<value>\n", formatted by hand: it is the one
// line written per emitted value.
void write_record(vst *v, int64_t row, int64_t type, int64_t written)
{
	char line[8 + 4 * 21];
	char *p = line;
	memcpy(p, "2:0:1:1:", 8);
	p += 8;
	p = put_int(p, row);
	*p++ = ':';
	p = put_int(p, v->time);
	*p++ = ':';
	p = put_int(p, type);
	*p++ = ':';
	p = put_int(p, written);
	*p++ = '\n';
	fwrite_unlocked(line, 1, (size_t) (p - line), v->out.f);
}

int check_flags(int flags)
{
	if ((flags & VST_EMITDUP) && (flags & VST_SKIPDUPNULL)) {
		error("check_flags", "flags VST_EMITDUP and VST_SKIPDUPNULL are mutually exclusive");
		return -1;
	}
	if ((flags & VST_EMITDUP) && (flags & VST_SKIPDUP)) {
		error("check_flags", "flags VST_EMITDUP and VST_SKIPDUP are mutually exclusive");
		return -1;
	}
	if ((flags & VST_SKIPDUP) && (flags & VST_SKIPDUPNULL)) {
		error("check_flags", "flags VST_SKIPDUP and VST_SKIPDUPNULL are mutually exclusive");
		return -1;
	}
	return 0;
}

int emit(vst_chan *vc, value current)
{
	chan *ch = vc->ch;
	if (!(vc->flags & VST_EMITDUP)) {
		if (vc->has_last && value_is_equal(vc->last, current)) {
			if (vc->flags & VST_SKIPDUP)
				return 0;
			if (vc->flags & VST_SKIPDUPNULL) {
				if (current.type == VALUE_NULL)
					return 0;
			} else {
				error("emit", "error duplicated value %s for channel %s", value_str(current), ch->name);
				return -1;
			}
		}
		vc->last = current;
		vc->has_last = 1;
	}

	int64_t written;
	switch (current.type) {
	case VALUE_NULL:
		written = 0;
		break;
	case VALUE_INT64:
		written = current.i;
		if (vc->flags & VST_NEXT)
			written = (int64_t) ((uint64_t) written + 1);
		if (written == 0 && !(vc->flags & VST_ZERO)) {
			error("emit", "forbidden value 0 in channel %s: %s", ch->name, value_str(current));
			return -1;
		}
		break;
	default:
		error("emit", "in channel %s: only int64 and null supported, found %s", ch->name, value_str(current));
		return -1;
	}

	write_record(vc->owner, vc->row, vc->type, written);
	LUMOEMU_DEBUG("emit", "written %s for chan %s", value_str(current), ch->name);
	return 0;
}

int cb_vst(chan *ch, void *arg)
{
	return emit(static_cast<vst_chan *>(arg), chan_read(ch));
}

} // namespace

vst::~vst()
{
	output_discard(out);
}

int vst_open(vst *v, int64_t nrows, const char *dir, const char *name)
{
	char path[pathMax + 1];
	int n = snprintf(path, sizeof(path), "%s/%s.vst", dir, name);
	if (n < 0 || (size_t) n >= sizeof(path)) {
		error("vst_open", "snprintf failed: path too long");
		return -1;
	}
	if (output_open(v->out, AT_FDCWD, path, OUTPUT_BODY_BUFFER) != 0) {
		error("vst_open", "cannot open file '%s' for writting:", path);
		return -1;
	}
	v->path = path;
	v->nrows = nrows;
	v->time = 0;
	v->chans.clear();
	if (write_header(v, 0) != 0) {
		error("vst_open", "cannot write file '%s':", path);
		output_discard(v->out);
		return -1;
	}
	return 0;
}

int vst_register(vst *v, int64_t row, int64_t type, bay *b, chan *ch, int flags)
{
	// A row outside the trace would write a record that names no row.
	if (row < 0 || row >= v->nrows) {
		error("vst_register", "row=%" PRId64 " out of range, the trace has %" PRId64 " rows", row, v->nrows);
		return -1;
	}
	auto key = std::make_pair(row, type);
	auto existing = v->chans.find(key);
	if (existing != v->chans.end()) {
		error("vst_register", "row=%" PRId64 " type=%" PRId64 " has channel '%s' registered",
			row, type, existing->second->ch->name);
		return -1;
	}
	if (check_flags(flags) != 0) {
		error("vst_register", "check_flags failed");
		return -1;
	}

	std::unique_ptr<vst_chan> vc(new (std::nothrow) vst_chan());
	if (vc == nullptr) {
		error("vst_register", "calloc failed:");
		return -1;
	}
	vc->owner = v;
	vc->ch = ch;
	vc->row = row + 1;
	vc->type = type;
	vc->flags = flags;
	vc->last = value_null();
	vc->has_last = 0;
	if (bay_add_cb(b, BAY_CB_EMIT, ch, cb_vst, vc.get(), 1) == nullptr) {
		error("vst_register", "bay_add_cb failed");
		return -1;
	}
	v->chans.emplace(key, std::move(vc));
	return 0;
}

int vst_advance(vst *v, int64_t time)
{
	if (time < v->time) {
		error("vst_advance", "cannot move to previous time");
		return -1;
	}
	v->time = time;
	return 0;
}

int vst_close(vst *v)
{
	if (v->out.f == nullptr) {
		error("vst_close", "file '%s' is not open", v->path.c_str());
		return -1;
	}
	if (fseek(v->out.f, 0, SEEK_SET) != 0 || write_header(v, v->time) != 0 || output_close(v->out) != 0) {
		error("vst_close", "cannot write file '%s':", v->path.c_str());
		output_discard(v->out);
		return -1;
	}
	return 0;
}

} // namespace lumoemu
