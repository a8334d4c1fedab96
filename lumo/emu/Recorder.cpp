/*
 * Ties the three files of each visualiser trace together and drives all traces of a run as one
 * set. recorder_init comes first, since recorder_add_vsq opens its files under the directory
 * stored there. The traces vector owns each trace and fixes the order of advancing and closing,
 * while byName holds plain pointers for lookup.
 */
#include "Recorder.hpp"

#include <cstring>
#include <new>

#include "Cfg.hpp"
#include "Messages.hpp"
#include "Stream.hpp"

namespace lumoemu {

int vsq_open(vsq *q, int64_t rows, const char *dir, const char *name)
{
	if (strlen(dir) > pathMax || strlen(name) > pathMax) {
		error("vsq_open", "snprintf failed: name too long");
		return -1;
	}
	q->dir = dir;
	q->name = name;
	if (vst_open(&q->body, rows, dir, name) != 0) {
		error("vsq_open", "vst_open failed");
		return -1;
	}
	if (vsc_open(&q->conf, dir, name) != 0) {
		error("vsq_open", "vsc_open failed");
		return -1;
	}
	if (vsr_open(&q->rows, rows, dir, name) != 0) {
		error("vsq_open", "vsr_open failed");
		return -1;
	}
	return 0;
}

int vsq_advance(vsq *q, int64_t time)
{
	return vst_advance(&q->body, time);
}

int vsq_close(vsq *q)
{
	const char *name = q->name.c_str();
	if (vst_close(&q->body) != 0) {
		error("vsq_close", "vst_close failed for '%s'", name);
		return -1;
	}
	if (vsc_close(&q->conf) != 0) {
		error("vsq_close", "vsc_close failed for '%s'", name);
		return -1;
	}
	if (vsr_close(&q->rows) != 0) {
		error("vsq_close", "vsr_close failed for '%s'", name);
		return -1;
	}
	return 0;
}

int recorder_init(recorder *r, const char *dir)
{
	if (strlen(dir) > pathMax) {
		error("recorder_init", "snprintf failed: path too long");
		return -1;
	}
	// Stored before cfg_generate, which is given only the recorder and finds the directory there.
	r->dir = dir;
	if (cfg_generate(r) != 0) {
		error("recorder_init", "cfg_generate failed");
		return -1;
	}
	return 0;
}

vsq *recorder_add_vsq(recorder *r, const char *name, int64_t rows)
{
	// Two traces of one name would share the same three file paths, so a duplicate is refused
	// before anything is opened.
	if (recorder_find_vsq(r, name) != nullptr) {
		error("recorder_add_vsq", "vsq %s already registered", name);
		return nullptr;
	}
	std::unique_ptr<vsq> q(new (std::nothrow) vsq());
	if (q == nullptr) {
		error("recorder_add_vsq", "calloc failed:");
		return nullptr;
	}
	// Registration waits for a successful open: on failure q deletes the vsq and neither container
	// has changed.
	if (vsq_open(q.get(), rows, r->dir.c_str(), name) != 0) {
		error("recorder_add_vsq", "vsq_open failed");
		return nullptr;
	}
	// Taken before the move empties q; the vsq itself stays put when the vector grows, so the
	// pointer holds.
	vsq *added = q.get();
	r->traces.push_back(std::move(q));
	r->byName.emplace(name, added);
	return added;
}

vsq *recorder_find_vsq(recorder *r, const char *name)
{
	auto found = r->byName.find(name);
	return found != r->byName.end() ? found->second : nullptr;
}

int recorder_advance(recorder *r, int64_t time)
{
	// vst_advance directly: this runs for every trace on every event.
	for (const auto &q : r->traces) {
		// On failure the earlier traces have already moved to time and the later ones have not.
		if (vst_advance(&q->body, time) != 0) {
			error("recorder_advance", "vsq_advance failed");
			return -1;
		}
	}
	return 0;
}

int recorder_finish(recorder *r)
{
	for (const auto &q : r->traces) {
		if (vsq_close(q.get()) != 0) {
			error("recorder_finish", "vsq_close failed");
			return -1;
		}
	}
	return 0;
}

} // namespace lumoemu
