// Process life cycle: the trace directories and the process state.
//
// The state moves 0 -> 1 -> 2 -> 3 (uninitialised, initialising, ready,
// finished).  lumo_proc_init owns the move 0 -> 1 by compare-and-swap, so
// exactly one caller fills the record; it publishes the filled record with
// the seq_cst store of 2, which every processReady() load pairs with.
// lumo_proc_fini owns 2 -> 3, again by compare-and-swap.  There is no way
// back, so no state is ever reused (no ABA).

#include "Process.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "FileSystem.hpp"
#include "Report.hpp"

namespace lumo {

Process rproc;

uint64_t clockNow()
{
	struct timespec now;
	if (__builtin_expect(clock_gettime(CLOCK_MONOTONIC, &now) != 0, 0))
		fatal("clock_monotonic_now", "clock_gettime() failed:");
	return (uint64_t) now.tv_sec * 1000000000u + (uint64_t) now.tv_nsec;
}

namespace {

// Every environment read of the library goes through here.  A set-user-id or
// set-group-id program gets nothing (secure_getenv), so whoever starts it
// cannot choose where it writes: the defaults apply.  An empty variable
// counts as unset: it would put the tree at the file system's root.
const char *environment(const char *name)
{
	const char *value = secure_getenv(name);
	return (value != nullptr && value[0] != '\0') ? value : nullptr;
}

// The loom name becomes one path component, "loom.<name>": it may neither
// leave the trace directory nor be empty.
void checkLoomName(const char *loom)
{
	if (loom == nullptr)
		fatal("lumo_proc_init", "loom string is NULL");
	if (strlen(loom) >= LUMO_MAX_HOSTNAME)
		fatal("lumo_proc_init", "loom name too long: %s", loom);
	if (loom[0] == '\0')
		fatal("lumo_proc_init", "loom name cannot be empty");
	if (strchr(loom, '/') != nullptr)
		fatal("lumo_proc_init", "loom name cannot contain '/': %s", loom);
	if (strcmp(loom, ".") == 0 || strcmp(loom, "..") == 0)
		fatal("lumo_proc_init", "loom name cannot be \"%s\"", loom);
}

// The names of the loom and process directories, one component each.
struct DirectoryNames {
	char loom[sizeof("loom.") + LUMO_MAX_HOSTNAME];
	char proc[32];

	DirectoryNames()
	{
		snprintf(loom, sizeof(loom), "loom.%s", rproc.loom);
		snprintf(proc, sizeof(proc), "proc.%d", (int) rproc.pid);
	}
};

void buildProcDir(char *out, const char *root)
{
	int length = snprintf(out, pathMax, "%s/loom.%s/proc.%d/", root, rproc.loom, (int) rproc.pid);
	if (length < 0 || (size_t) length >= pathMax)
		fatal("create_proc_dir", "loom path too long: %s/loom.%s", root, rproc.loom);
}

// Creates the process directory path ("%s/loom.%s/proc.%d/" under root) and
// returns its descriptor, with those of the root and the loom directory.  The
// root and its parents are made as named (the user chose them, links
// included); the loom and process directories are made through descriptors
// and never through a link.  A process directory must be new: an existing
// one belongs to an earlier run with the same process id, whose streams must
// not be mixed with this run's.
int makeProcDir(const char *root, const char *path, mode_t mode, int &rootFd, int &loomFd)
{
	DirectoryNames names;
	rootFd = openRoot(root, mode);
	if (rootFd < 0)
		fatal("mkdir_proc", "mkdir %s failed:", path);
	loomFd = makeDirectoryAt(rootFd, names.loom, mode, false);
	if (loomFd < 0 && errno == ELOOP)
		fatal("mkdir_proc", "mkdir %s failed: %s/%s is a symbolic link, not followed", path, root, names.loom);
	if (loomFd < 0)
		fatal("mkdir_proc", "mkdir %s failed:", path);
	int procFd = makeDirectoryAt(loomFd, names.proc, mode, true);
	if (procFd < 0 && errno == EEXIST)
		fatal("mkdir_proc", "process directory %s already exists", path);
	if (procFd < 0)
		fatal("mkdir_proc", "mkdir %s failed:", path);
	return procFd;
}

} // namespace

} // namespace lumo

using namespace lumo;

extern "C" void lumo_version_get(const char **version, const char **commit)
{
	if (version == nullptr || commit == nullptr)
		fatal("lumo_version_get", "output pointer is NULL");
	*version = LUMO_LIB_VERSION;
	*commit = LUMO_GIT_COMMIT;
}

extern "C" uint64_t lumo_clock_now(void)
{
	return clockNow();
}

extern "C" void lumo_proc_init(int app, const char *loom, int pid)
{
	int expected = process_uninitialized;
	if (!rproc.state.compare_exchange_strong(expected, process_initializing,
			std::memory_order_seq_cst, std::memory_order_seq_cst)) {
		if (expected == process_initializing)
			fatal("lumo_proc_init", "pid %d already being initialized", pid);
		if (expected == process_ready)
			fatal("lumo_proc_init", "pid %d already initialized", pid);
		fatal("lumo_proc_init", "pid %d has finished, cannot init again", pid);
	}

	checkLoomName(loom);
	memcpy(rproc.loom, loom, strlen(loom) + 1);
	rproc.appId = app;
	rproc.pid = pid;

	const char *tmpDir = environment("LUMO_TMPDIR");
	const char *traceDir = environment("LUMO_TRACEDIR");
	if (traceDir == nullptr)
		traceDir = "lumo";

	if (tmpDir != nullptr) {
		if (strlen(tmpDir) >= pathMax)
			fatal("create_proc_dir", "tmpdir path too long: %s", tmpDir);
		memcpy(rproc.tmpRoot, tmpDir, strlen(tmpDir) + 1);
		int length = snprintf(rproc.tmpLoomDir, pathMax, "%s/loom.%s", tmpDir, loom);
		if (length < 0 || (size_t) length >= pathMax)
			fatal("create_proc_dir", "loom path too long: %s/loom.%s", tmpDir, loom);
		rproc.moveToFinal = 1;
		// Private to the user: other users must not read or plant files in a
		// shared temporary directory.
		buildProcDir(rproc.workDir, tmpDir);
		rproc.workDirFd = makeProcDir(tmpDir, rproc.workDir, 0700, rproc.tmpRootFd, rproc.tmpLoomDirFd);
		buildProcDir(rproc.finalDir, traceDir);
		int rootFd, loomFd;
		rproc.finalDirFd = makeProcDir(traceDir, rproc.finalDir, 0755, rootFd, loomFd);
		close(rootFd);
		close(loomFd);
	} else {
		rproc.moveToFinal = 0;
		buildProcDir(rproc.workDir, traceDir);
		int rootFd, loomFd;
		rproc.workDirFd = makeProcDir(traceDir, rproc.workDir, 0755, rootFd, loomFd);
		close(rootFd);
		close(loomFd);
		rproc.finalDirFd = rproc.tmpLoomDirFd = rproc.tmpRootFd = -1;
	}

	// The record is complete: threads may initialise from here on.  Pairs with
	// the seq_cst load of processReady().
	rproc.state.store(process_ready, std::memory_order_seq_cst);
}

extern "C" void lumo_proc_fini(void)
{
	int expected = process_ready;
	if (!rproc.state.compare_exchange_strong(expected, process_finished,
			std::memory_order_seq_cst, std::memory_order_seq_cst))
		fatal("lumo_proc_fini", "process not ready");

	if (rproc.moveToFinal) {
		DirectoryNames names;
		removeDirectoryAt(rproc.tmpLoomDirFd, names.proc, rproc.workDir);
		removeDirectoryAt(rproc.tmpRootFd, names.loom, rproc.tmpLoomDir);
		removeDirectory(rproc.tmpRoot);
	}
}
