// Thread life cycle and the event buffer.
//
// Everything here is private to the calling thread: its ThreadHot in static
// TLS, its ThreadRecord, buffer, stream file and metadata.  The only shared
// datum read is the process state (processReady()), whose seq_cst load pairs
// with the store in lumo_proc_init and makes the process paths visible.  No
// lock is taken; emitting is a bounds check and a copy, and the only system
// calls happen when the buffer is written.

#include "Thread.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

#include "Event.hpp"
#include "FileSystem.hpp"
#include "Metadata.hpp"
#include "Report.hpp"

namespace lumo {

__thread ThreadHot rthread __attribute__((tls_model("initial-exec")));

namespace {

void appendRecord(ThreadHot &thread, const void *data, size_t size)
{
	// A jumbo event without data may come with a null pointer.
	if (size == 0)
		return;
	memcpy(thread.buffer + thread.fill, data, size);
	thread.fill += size;
}

void emitMarker(const char *mcv, uint64_t clock)
{
	lumo_ev ev;
	memset(&ev, 0, sizeof(ev));
	lumo_ev_set_mcv(&ev, mcv);
	ev.header.clock = clock;
	lumo_ev_emit(&ev);
}

// Says why an emit was refused, away from the emit path.
__attribute__((noinline, cold)) void refuseEmit(const ThreadHot &thread)
{
	if (!thread.ready)
		fatal("lumo_ev_add", "thread is not initialized");
	fatal("lumo_ev_add", "event is NULL");
}

// The buffer is full for this event: write it, then the event and the pair
// go into the empty buffer.
__attribute__((noinline)) void emitAfterWrite(ThreadHot &thread, const lumo_ev *ev, size_t size)
{
	if (ev->header.flags & LUMO_EV_JUMBO)
		fatal("lumo_ev_add", "event is marked as jumbo");
	uint64_t before = clockNow();
	writeBuffer(thread);
	uint64_t after = clockNow();
	appendRecord(thread, ev, size);
	emitFlushPair(before, after);
}

void threadDirName(char (&name)[32], int tid)
{
	snprintf(name, sizeof(name), "thread.%d", tid);
}

// Creates the thread directory below the process directory open as procFd
// (never through a link) and returns its descriptor.
int createThreadDir(char *out, const char *procDir, int procFd, int tid, mode_t mode)
{
	int length = snprintf(out, pathMax, "%s/thread.%d", procDir, tid);
	if (length < 0 || (size_t) length >= pathMax)
		fatal("mkdir_thread", "path too long: %s/thread.%d", procDir, tid);
	char name[32];
	threadDirName(name, tid);
	int fd = makeDirectoryAt(procFd, name, mode, false);
	if (fd < 0 && errno == ELOOP)
		fatal("mkdir_thread", "mkpath %s failed: it is a symbolic link, not followed", out);
	if (fd < 0)
		fatal("mkdir_thread", "mkpath %s failed:", out);
	return fd;
}

int createStream(int dirFd, int tid)
{
	char path[pathMax];
	int length = snprintf(path, sizeof(path), "%s/thread.%d/stream.obs", rproc.workDir, tid);
	if (length < 0 || (size_t) length >= sizeof(path))
		fatal("create_trace_stream", "path too long: %s/thread.%d/stream.obs", rproc.workDir, tid);
	// A stream is always new (an existing one is another thread's with the
	// same id), and never reached through a symbolic link.
	int fd = openat(dirFd, "stream.obs", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
	if (fd < 0)
		fatal("create_trace_stream", "open %s failed:", path);
	return fd;
}

void populateMetadata(ThreadRecord &record)
{
	Json &metadata = record.metadata;
	Json loom;
	if (!dotSet(metadata, "version", Json(LUMO_METADATA_VERSION))
			|| !dotSet(metadata, "lumo.lib.version", Json(LUMO_LIB_VERSION))
			|| !dotSet(metadata, "lumo.lib.commit", Json(LUMO_GIT_COMMIT))
			|| !dotSet(metadata, "lumo.part", Json("thread")))
		fatal("thread_metadata_populate", "json_object_dotset_string failed");
	if (!dotSet(metadata, "lumo.tid", Json(record.tid)) || !dotSet(metadata, "lumo.pid", Json(rproc.pid)))
		fatal("thread_metadata_populate", "json_object_dotset_number failed");
	if (!jsonString(rproc.loom, loom) || !dotSet(metadata, "lumo.loom", std::move(loom)))
		fatal("thread_metadata_populate", "json_object_dotset_string failed");
	if (!dotSet(metadata, "lumo.app_id", Json(rproc.appId)))
		fatal("thread_metadata_populate", "json_object_dotset_number for lumo.app_id failed");
}

void storeRank(ThreadRecord &record)
{
	if (!dotSet(record.metadata, "lumo.rank", Json(record.rank)))
		fatal("set_thread_rank", "json_object_set_number for rank failed");
	if (!dotSet(record.metadata, "lumo.nranks", Json(record.nranks)))
		fatal("set_thread_rank", "json_object_set_number for nranks failed");
}

void storeCpus(ThreadRecord &record)
{
	Json cpus = Json::array();
	try {
		for (const auto &cpu : record.cpus) {
			Json entry = Json::object();
			entry["index"] = cpu.first;
			entry["phyid"] = cpu.second;
			cpus.push_back(std::move(entry));
		}
	} catch (const std::exception &) {
		fatal("set_thread_cpus", "json_array_append_value() failed");
	}
	if (!dotSet(record.metadata, "lumo.loom_cpus", std::move(cpus)))
		fatal("set_thread_cpus", "json_object_dotset_value failed");
}

} // namespace

void writeBuffer(ThreadHot &thread)
{
	if (writeAll(thread.record->fd, thread.buffer, thread.fill) != 0)
		fatal("write_evbuf", "failed to write buffer to disk:");
	thread.fill = 0;
}

void emitFlushPair(uint64_t before, uint64_t after)
{
	emitMarker("OF[", before);
	emitMarker("OF]", after);
}

} // namespace lumo

using namespace lumo;

extern "C" void lumo_thread_init(pid_t tid)
{
	ThreadHot &thread = rthread;
	if (thread.ready) {
		warn(nullptr, "thread %d already initialized, ignored", (int) tid);
		return;
	}
	if (thread.finished)
		fatal("lumo_thread_init", "thread %d has finished, cannot init again", (int) tid);
	if (tid == 0)
		fatal("lumo_thread_init", "cannot use tid=%d", (int) tid);
	if (!processReady())
		fatal("lumo_thread_init", "process not ready");

	ThreadRecord *record = new (std::nothrow) ThreadRecord();
	uint8_t *buffer = static_cast<uint8_t *>(malloc(LUMO_MAX_EV_BUF + bufferSlack));
	if (record == nullptr || buffer == nullptr) {
		errno = ENOMEM;
		fatal("lumo_thread_init", "malloc failed:");
	}
	record->tid = (int32_t) tid;

	record->workDirFd = createThreadDir(record->workDir, rproc.workDir, rproc.workDirFd, (int) tid,
		rproc.moveToFinal ? 0700 : 0755);
	if (rproc.moveToFinal)
		record->finalDirFd = createThreadDir(record->finalDir, rproc.finalDir, rproc.finalDirFd, (int) tid, 0755);
	record->fd = createStream(record->workDirFd, (int) tid);

	thread.buffer = buffer;
	thread.fill = 0;
	thread.record = record;

	// The header reaches the file before any event.
	lumo_stream_header header;
	memcpy(header.magic, LUMO_STREAM_MAGIC, sizeof(header.magic));
	header.version = LUMO_STREAM_VERSION;
	appendRecord(thread, &header, sizeof(header));
	writeBuffer(thread);

	if (record->metadata.is_null())
		fatal("thread_metadata_init", "failed to create metadata JSON object");
	populateMetadata(*record);
	storeMetadata(*record);

	thread.ready = 1;
	requireModel("lumo_thread_require", "lumo", LUMO_MODEL_VERSION);
}

extern "C" void lumo_thread_free(void)
{
	ThreadHot &thread = rthread;
	if (thread.finished)
		fatal("lumo_thread_free", "thread already finished");
	if (!thread.ready)
		fatal("lumo_thread_free", "thread not initialized");
	ThreadRecord &record = *thread.record;

	if (!record.metadata.is_object())
		fatal("lumo_thread_free", "json_value_get_object failed");
	if (record.rankSet)
		storeRank(record);
	if (!record.cpus.empty())
		storeCpus(record);
	if (!dotSet(record.metadata, "lumo.finished", Json(1)))
		fatal("lumo_thread_free", "json_object_dotset_string failed");
	storeMetadata(record);

	// Unwritten on purpose: callers flush before they end the thread.
	free(thread.buffer);
	thread.buffer = nullptr;
	thread.fill = 0;
	close(record.fd);
	record.fd = -1;

	if (rproc.moveToFinal) {
		moveStreamFiles(record.workDirFd, record.workDir, record.finalDirFd, record.finalDir);
		char name[32];
		threadDirName(name, (int) record.tid);
		removeDirectoryAt(rproc.workDirFd, name, record.workDir);
		close(record.finalDirFd);
	}
	close(record.workDirFd);

	thread.ready = 0;
	thread.finished = 1;
	thread.record = nullptr;
	delete &record;
}

extern "C" int lumo_thread_isready(void)
{
	return rthread.ready;
}

extern "C" void lumo_ev_emit(const lumo_ev *ev)
{
	ThreadHot &thread = rthread;
	if (__builtin_expect(!thread.ready || ev == nullptr, 0))
		refuseEmit(thread);
	size_t size = sizeof(lumo_ev_header) + normalPayloadSize(ev->header.flags);
	if (__builtin_expect(thread.fill + size < LUMO_MAX_EV_BUF && !(ev->header.flags & LUMO_EV_JUMBO), 1)) {
		// A fixed-size copy of the whole record is cheaper than one of the
		// exact size; the slack behind the buffer takes the excess.
		memcpy(thread.buffer + thread.fill, ev, sizeof(lumo_ev));
		thread.fill += size;
		return;
	}
	emitAfterWrite(thread, ev, size);
}

extern "C" void lumo_ev_jumbo_emit(lumo_ev *ev, const uint8_t *data, uint32_t size)
{
	ThreadHot &thread = rthread;
	if (!thread.ready)
		fatal("lumo_ev_add_jumbo", "thread is not initialized");
	if (ev == nullptr)
		fatal("lumo_ev_add_jumbo", "event is NULL");
	if (payloadSize(ev) != 0)
		fatal("lumo_ev_add_jumbo", "the event payload must be empty");

	lumo_payload_add(ev, reinterpret_cast<const uint8_t *>(&size), sizeof(size));
	const size_t headerSize = sizeof(lumo_ev_header) + sizeof(uint32_t);
	const uint64_t recordSize = (uint64_t) headerSize + size;
	if (recordSize >= LUMO_MAX_EV_BUF)
		fatal("lumo_ev_add_jumbo", "event too large");
	// No data needs no pointer.
	if (data == nullptr && size != 0)
		fatal("lumo_ev_add_jumbo", "data is NULL for %u bytes", (unsigned) size);
	ev->header.flags |= LUMO_EV_JUMBO;

	if (thread.fill + recordSize < LUMO_MAX_EV_BUF) {
		appendRecord(thread, ev, headerSize);
		appendRecord(thread, data, size);
		return;
	}

	uint64_t before = clockNow();
	writeBuffer(thread);
	appendRecord(thread, ev, headerSize);
	appendRecord(thread, data, size);
	// A record too large to leave room for the pair is written at once too:
	// a pair that had to flush again would put its "OF]" behind a later one
	// and the stream's clocks out of order.
	if (recordSize + 2 * sizeof(lumo_ev_header) >= LUMO_MAX_EV_BUF)
		writeBuffer(thread);
	uint64_t after = clockNow();
	emitFlushPair(before, after);
}

extern "C" void lumo_flush(void)
{
	ThreadHot &thread = rthread;
	if (!thread.ready)
		fatal("lumo_flush", "thread is not initialized");
	if (!processReady())
		fatal("lumo_flush", "process not ready");
	uint64_t before = clockNow();
	writeBuffer(thread);
	uint64_t after = clockNow();
	emitFlushPair(before, after);
}

extern "C" void lumo_add_cpu(int index, int phyid)
{
	if (index < 0)
		fatal("lumo_add_cpu", "cannot use negative index %d", index);
	if (phyid < 0)
		fatal("lumo_add_cpu", "cannot use negative CPU id %d", phyid);
	if (!processReady())
		fatal("lumo_add_cpu", "process not ready");
	if (!rthread.ready)
		fatal("lumo_add_cpu", "thread not yet initialized");
	try {
		rthread.record->cpus.emplace_back(index, phyid);
	} catch (const std::bad_alloc &) {
		errno = ENOMEM;
		fatal("lumo_add_cpu", "malloc failed:");
	}
}

extern "C" void lumo_proc_set_rank(int rank, int nranks)
{
	if (!processReady())
		fatal("lumo_proc_set_rank", "process not ready");
	if (!rthread.ready)
		fatal("lumo_proc_set_rank", "thread not yet initialized");
	ThreadRecord &record = *rthread.record;
	record.rankSet = true;
	record.rank = rank;
	record.nranks = nranks;
}
