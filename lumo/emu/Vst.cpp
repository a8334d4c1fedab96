#include "Vst.hpp"

#include <cerrno>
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

constexpr size_t pendingCapacity = OUTPUT_BODY_BUFFER;

// The decimal digits of 0 to 99, two at a time.
constexpr char digitPairs[] =
	"00010203040506070809101112131415161718192021222324252627282930313233343536373839"
	"40414243444546474849505152535455565758596061626364656667686970717273747576777879"
	"8081828384858687888990919293949596979899";

constexpr uint64_t powersOfTen[20] = {UINT64_C(1), UINT64_C(10), UINT64_C(100), UINT64_C(1000), UINT64_C(10000),
	UINT64_C(100000), UINT64_C(1000000), UINT64_C(10000000), UINT64_C(100000000), UINT64_C(1000000000),
	UINT64_C(10000000000), UINT64_C(100000000000), UINT64_C(1000000000000), UINT64_C(10000000000000),
	UINT64_C(100000000000000), UINT64_C(1000000000000000), UINT64_C(10000000000000000),
	UINT64_C(100000000000000000), UINT64_C(1000000000000000000), UINT64_C(10000000000000000000)};

// Decimal digits of x: from its bit length, log10(2) ~ 1233 / 4096, then
// one comparison.
inline unsigned digits_of(uint64_t x)
{
	if (x < 10)
		return 1;
	unsigned bits = 64 - (unsigned) __builtin_clzll(x);
	unsigned guess = (bits * 1233) >> 12;
	return guess + (x >= powersOfTen[guess] ? 1 : 0);
}

// The decimal of x at p (room for VST_INT_DIGITS bytes); returns the end.
// The digits are written in place from the last, two at a time.  Inline in
// the record's writer, its one caller per record.
[[gnu::always_inline]] inline char *put_int(char *p, int64_t x)
{
	uint64_t magnitude = (uint64_t) x;
	if (x < 0) {
		*p++ = '-';
		magnitude = 0 - magnitude;
	}
	char *end = p + digits_of(magnitude);
	char *d = end;
	while (magnitude >= 100) {
		unsigned pair = (unsigned) (magnitude % 100) * 2;
		magnitude /= 100;
		*--d = digitPairs[pair + 1];
		*--d = digitPairs[pair];
	}
	if (magnitude >= 10) {
		unsigned pair = (unsigned) magnitude * 2;
		*--d = digitPairs[pair + 1];
		*--d = digitPairs[pair];
	} else {
		*--d = (char) ('0' + magnitude);
	}
	return end;
}

// The traces of a replay all move to the time of each event, so the
// decimal made for one serves the others.
struct {
	int64_t time = -1;
	char text[VST_INT_DIGITS];
	uint8_t length = 0;
} lastTimeText;

void format_time(vst *v)
{
	if (lastTimeText.time != v->time) {
		lastTimeText.length = (uint8_t) (put_int(lastTimeText.text, v->time) - lastTimeText.text);
		lastTimeText.time = v->time;
	}
	memcpy(v->timeText, lastTimeText.text, sizeof(v->timeText));
	v->timeLength = lastTimeText.length;
	v->timeFormatted = true;
}

// Hands the pending records to the stream; a failed write stays sticky in
// the stream and is reported at close.
void flush_pending(vst *v)
{
	if (v->pendingLength > 0 && v->out.f != nullptr)
		fwrite_unlocked(v->pending.get(), 1, v->pendingLength, v->out.f);
	v->pendingLength = 0;
}

// "2:0:1:1:<row>:<time>:<type>:<value>\n", built from the parts formatted
// once: it is the one line written per emitted value.
void write_record(vst_chan *vc, int64_t written)
{
	vst *v = vc->owner;
	if (!v->timeFormatted)
		format_time(v);
	if (pendingCapacity - v->pendingLength < VST_MAX_RECORD)
		flush_pending(v);
	char *p = v->pending.get() + v->pendingLength;
	char *start = p;
	memcpy(p, vc->head, sizeof(vc->head));
	p += vc->headLength;
	memcpy(p, v->timeText, sizeof(v->timeText));
	p += v->timeLength;
	memcpy(p, vc->typeText, sizeof(vc->typeText));
	p += vc->typeLength;
	p = put_int(p, written);
	*p++ = '\n';
	v->pendingLength += (size_t) (p - start);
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

// The failures of emit, out of line: emit runs once per record.
[[gnu::cold, gnu::noinline]] int refuse_duplicate(const chan *ch, value current)
{
	error("emit", "error duplicated value %s for channel %s", value_str(current), ch->name);
	return -1;
}

[[gnu::cold, gnu::noinline]] int refuse_zero(const chan *ch, value current)
{
	error("emit", "forbidden value 0 in channel %s: %s", ch->name, value_str(current));
	return -1;
}

[[gnu::cold, gnu::noinline]] int refuse_type(const chan *ch, value current)
{
	error("emit", "in channel %s: only int64 and null supported, found %s", ch->name, value_str(current));
	return -1;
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
				return refuse_duplicate(ch, current);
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
		if (written == 0 && !(vc->flags & VST_ZERO))
			return refuse_zero(ch, current);
		break;
	default:
		return refuse_type(ch, current);
	}

	write_record(vc, written);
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
	// A trace never closed (a replay that failed) keeps what was written,
	// as the stream's own buffer would.
	flush_pending(this);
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
	// The records gather in the writer's own buffer, which is larger than
	// the stream's: the stream then writes each piece straight to the file
	// instead of copying it once more.
	if (output_open(v->out, AT_FDCWD, path, OUTPUT_SMALL_BUFFER) != 0) {
		error("vst_open", "cannot open file '%s' for writting:", path);
		return -1;
	}
	v->path = path;
	v->nrows = nrows;
	v->time = 0;
	v->timeFormatted = false;
	v->chans.clear();
	v->pendingLength = 0;
	if (v->pending == nullptr) {
		v->pending.reset(new (std::nothrow) char[pendingCapacity]);
		if (v->pending == nullptr) {
			errno = ENOMEM;
			error("vst_open", "cannot open file '%s' for writting:", path);
			output_discard(v->out);
			return -1;
		}
	}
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
	memcpy(vc->head, "2:0:1:1:", 8);
	char *end = put_int(vc->head + 8, vc->row);
	*end++ = ':';
	vc->headLength = (uint8_t) (end - vc->head);
	vc->typeText[0] = ':';
	end = put_int(vc->typeText + 1, type);
	*end++ = ':';
	vc->typeLength = (uint8_t) (end - vc->typeText);
	if (bay_add_cb(b, BAY_CB_EMIT, ch, cb_vst, vc.get(), 1) == nullptr) {
		error("vst_register", "bay_add_cb failed");
		return -1;
	}
	v->chans.emplace(key, std::move(vc));
	return 0;
}

int vst_refuse_time(vst *, int64_t)
{
	error("vst_advance", "cannot move to previous time");
	return -1;
}

int vst_close(vst *v)
{
	if (v->out.f == nullptr) {
		error("vst_close", "file '%s' is not open", v->path.c_str());
		return -1;
	}
	flush_pending(v);
	if (fseek(v->out.f, 0, SEEK_SET) != 0 || write_header(v, v->time) != 0 || output_close(v->out) != 0) {
		error("vst_close", "cannot write file '%s':", v->path.c_str());
		output_discard(v->out);
		return -1;
	}
	return 0;
}

} // namespace lumoemu
