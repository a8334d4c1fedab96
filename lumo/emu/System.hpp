#ifndef LUMO_EMU_SYSTEM_HPP
#define LUMO_EMU_SYSTEM_HPP

// The emulated machine built from a trace's metadata: looms (one clock
// domain each, normally a host), their processes and threads, and their
// CPUs, each physical CPU with a logical index and a physical id, plus one
// virtual CPU per loom.
//
// Objects are created while the streams are scanned in trace order (a loom
// or process on the first stream that names it, CPUs as the metadata lists
// them), so every list keeps insertion order until it is sorted; then
// sorted (stable sorts) and numbered: looms by minimum rank when every loom
// has ranks, else by name; a loom's processes by rank or pid, threads by
// tid, physical CPUs by physical id.  The global lists run loom by loom; a
// loom's CPUs are its physical CPUs followed by its virtual CPU.  After its
// end-of-initialisation check an object takes no new children.  Everything
// lives as long as the system; pointers between objects stay valid.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Chan.hpp"
#include "ClockOffsets.hpp"
#include "EmuArgs.hpp"
#include "Metadata.hpp"
#include "MirtuInfo.hpp"
#include "Trace.hpp"

namespace lumoemu {

struct loom;
struct proc;
struct thread;

// A model's per-thread or per-CPU record (CpuThread.hpp); owned by the
// object whose slot holds it.
struct model_record {
	virtual ~model_record() = default;
};

// Slots indexed by the model identifier character.
constexpr size_t modelSlots = 256;

// Indices of a CPU's channels.
enum cpu_chan_index {
	CPU_CHAN_NRUN = 0,
	CPU_CHAN_PID = 1,
	CPU_CHAN_TID = 2,
	CPU_CHAN_THRUN = 3,
	CPU_CHAN_THACT = 4,
	CPU_CHAN_MAX = 5,
};

// Indices of a thread's channels.
enum thread_chan_index {
	TH_CHAN_CPU = 0,
	TH_CHAN_TID = 1,
	TH_CHAN_STATE = 2,
	TH_CHAN_MAX = 3,
};

struct cpu {
	// Position in the global CPU list; -1 until numbered.
	int64_t gindex = -1;
	int isInit = 0;
	// " CPU <loom>.<phyid>" or "vCPU <loom>.*", set when finished.
	std::string name;
	// Logical index in the loom; -1 for the virtual CPU.
	int index = -1;
	// The system's CPU id; -1 for the virtual CPU.
	int phyid = -1;
	loom *owner = nullptr;
	int isVirtual = 0;

	// Emulation state, changed by the models during the replay.
	// Assigned threads, in assignment order (intrusive list).
	thread *thFirst = nullptr;
	thread *thLast = nullptr;
	size_t nthreads = 0;
	size_t nrunning = 0;
	size_t nactive = 0;
	// The thread running (active) there when exactly one is, else null.
	thread *thRunning = nullptr;
	thread *thActive = nullptr;
	chan chans[CPU_CHAN_MAX];
	std::unique_ptr<model_record> model[modelSlots];
};

struct thread {
	// Position in the global thread list; -1 until numbered.
	int64_t gindex = -1;
	int isInit = 0;
	// "thread.<tid>".
	std::string name;
	int tid = 0;
	// The stream's metadata, owned by the stream.
	const json *meta = nullptr;
	proc *owner = nullptr;

	// Emulation state, changed by the models during the replay.
	int state = 0;
	int isRunning = 0;
	int isActive = 0;
	// Set and cleared by the kernel model.
	int isOutOfCpu = 0;
	// The CPU the thread is placed on; null until a model places it.
	cpu *current = nullptr;
	// Links in the current CPU's list.
	thread *cpuPrev = nullptr;
	thread *cpuNext = nullptr;
	chan chans[TH_CHAN_MAX];
	std::unique_ptr<model_record> model[modelSlots];
};

struct proc {
	// Position in the global process list; -1 until numbered.
	int64_t gindex = -1;
	int isInit = 0;
	// "proc.<pid>".
	std::string name;
	int pid = 0;
	// Application id; 0 until set.
	int appid = 0;
	// -1: none.
	int rank = -1;
	// 0: none.
	int nranks = 0;
	loom *owner = nullptr;
	// In insertion order until sorted by tid.
	std::vector<std::unique_ptr<thread>> threads;
	std::unordered_map<int, thread *> threadsByTid;
};

struct loom {
	// Position in the loom list; -1 until numbered.
	int64_t gindex = -1;
	int isInit = 0;
	// "lumo.loom": at most 4095 characters, never a '/'.
	std::string name;
	// The name up to its first '.'; clock offsets are matched on it.
	std::string hostname;
	// Some process of the loom has a rank.
	int rankEnabled = 0;
	// Lowest rank of the loom's processes; INT_MAX until set.
	int rankMin = INT_MAX;
	// Added to every clock of the loom's streams.
	int64_t clockOffset = 0;
	cpu vcpu;
	// Physical CPUs, in insertion order until sorted by physical id.
	std::vector<std::unique_ptr<cpu>> cpus;
	std::unordered_map<int, cpu *> cpusByPhyid;
	// Physical CPUs by logical index, built when the loom is finished.
	std::vector<cpu *> cpusByIndex;
	// In insertion order until sorted by rank or pid.
	std::vector<std::unique_ptr<proc>> procs;
	std::unordered_map<int, proc *> procsByPid;
};

// The stream map: the owners of one thread stream.
struct lpt {
	stream *s;
	loom *l;
	proc *p;
	thread *t;
};

struct system {
	size_t nlooms = 0;
	size_t nprocs = 0;
	size_t nthreads = 0;
	// All CPUs, the virtual ones included, and the physical ones alone.
	size_t ncpus = 0;
	size_t nphycpus = 0;
	// In creation order until sorted.
	std::vector<std::unique_ptr<loom>> looms;
	std::unordered_map<std::string, loom *> loomsByName;
	// Global lists, in numbering order.
	std::vector<proc *> procs;
	std::vector<thread *> threads;
	std::vector<cpu *> cpus;
	int sortByRank = 0;
	// One entry per thread stream, in trace order; sized once, so the
	// streams' pointers into it stay valid.
	std::vector<lpt> lpts;
	trace *tr = nullptr;
	const emu_args *args = nullptr;
	clkoff clkoffTable;
	// Only with option -x.
	std::unique_ptr<mirtu_info> mirtu;
};

// Looms, processes, threads, CPUs and the stream map from the streams'
// metadata, in trace order.  0 or -1.
int create_system(system &sys, trace &t);

// create_system, the sort criterion, sorting, numbering, the end-of-
// initialisation checks, the library-version report, the clock offsets and,
// with -x, the FPGA task-library information (an unreadable file ends the
// process with status 1 and no message).  0 or -1.
int system_init(system &sys, const emu_args &args, trace &t);

proc *loom_find_proc(loom &l, int pid);
thread *proc_find_thread(proc &p, int tid);
// The physical CPU of that id, or the virtual CPU for -1; null when none.
cpu *loom_find_cpu(loom &l, int phyid);
// The physical CPU of that logical index once the loom is finished; null
// when none.
cpu *loom_get_cpu_by_index(loom &l, int index);

// The stream map entry of s, null for a stream that is not a thread stream.
// An entry that names another stream is an internal error (FATAL).
lpt *system_get_lpt(stream &s);

} // namespace lumoemu

#endif // LUMO_EMU_SYSTEM_HPP
