#ifndef KORDO_TESTS_FPGA_HARDWARE_MODEL_HPP
#define KORDO_TESTS_FPGA_HARDWARE_MODEL_HPP

// The simulated board's hardware: the hardware runtime behind the command
// queues of a SimulatedFpga, with fake accelerators over its DMA memory.
//
// - It leaves reset when the reset register goes from 0 to 1.  Having seen
//   the 1 it writes AcknowledgedRelease there, so that a whole pulse that
//   falls between two of its looks (0 then 1 again) still shows as a 1.
//   While the register holds 0 it does nothing.
// - It consumes each accelerator's command-in subqueue in order: it reads
//   a command whose header's valid byte is 0x80, zeroes the body words and
//   clears only the valid byte, leaving code and arguments in place.
// - Code 1 runs the kernel registered for the accelerator's 40-bit type
//   with the command's arguments and reports the task; code 2 records the
//   accelerator's instrumentation ring; code 5 runs the kernel numReps
//   times, period counter cycles apart, and then reports.  A command it
//   does not know (length 0) stops the accelerator.
// - It reports a finished task as a two-word command-out entry, the taskID
//   first and the valid byte last, and waits while the subqueue is full.
// - Its counter runs at a set frequency, or only when advanced by hand.
//   Running, it is the board's counter register, which then counts at that
//   frequency: the library's reading of the device time and the records'
//   timestamps are one clock, as on the hardware.
// - With spawn queues, a kernel may ask the host for tasks: each request is
//   written as a spawn-out entry (body first, the valid byte last, waiting
//   while the queue has no room), and the accelerator waits until the host
//   has reported each of them on the spawn-in queue, which the model
//   consumes in order; then the kernel runs again (its next phase).
// - With an instrumentation ring set up, every task gets a burst open
//   record (event 80, the value its taskID) before its kernel runs and a
//   burst close after it ends, timestamped with the counter.  A record that
//   finds its slot still full is lost and counted; the next record that
//   finds room is preceded by a point event 82 whose value is the count.
//
// It runs as a thread (start, stop), or a test steps it.  It reaches the
// rings with the library's own accesses and barriers (ring-access.h), so
// that ThreadSanitizer follows every hand-over between the two.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "SimulatedBoard.hpp"
#include "SimulatedFpga.hpp"

namespace simboard {

struct KernelArg {
	uint8_t _flags;
	uint32_t _id;
	uint64_t _value;
};

//! A copy of a task that an accelerator asks the host to run.
struct SpawnCopy {
	uint64_t _address;
	//! Bit 0: to the host before the task; bit 1: back after it.
	uint8_t _flags;
	uint8_t _argIdx;
	uint32_t _size;
};

//! A task that a kernel asks the host to run (a spawn-out entry).
struct SpawnRequest {
	uint64_t _type;
	std::vector<uint64_t> _args;
	//! Dependence words as written (address in bits 0-55, flags in byte 7).
	std::vector<uint64_t> _deps;
	std::vector<SpawnCopy> _copies;
};

//! One run of a kernel: its arguments and the board's DMA memory.
struct KernelRun {
	const std::vector<KernelArg> &_args;
	SimulatedFpga &_fpga;
	//! Which run of a periodic task this is (0 for an execute command).
	unsigned _repetition;
	//! A kernel that spawns is run again, with the next phase, once the
	//! host has reported every task it asked for.
	unsigned _phase = 0;
	std::vector<SpawnRequest> *_spawns = nullptr;
	//! The DMA memory at a bus address, or null (the run is then a fault).
	uint8_t *memory(uint64_t bus, uint64_t length) const;
	//! Asks the host to run a task once this run returns.
	void spawn(SpawnRequest request) const;
};

//! False: the kernel never finishes (the accelerator stays busy).
using Kernel = std::function<bool(const KernelRun &)>;

namespace kernels {
//! vecdotExample(vector1, vector2, result): 32 floats each, the sum
//! truncated to a signed 32-bit integer after every step.
Kernel vecdot();
//! addOne(address, n): adds 1 to n 64-bit words.
Kernel addOne();
//! Runs forever.
Kernel never();
//! spawnHost(address, n, host type, increment, entry): asks the host for
//! two tasks of the host type, each (buffer, increment, n) with the n
//! 64-bit words at address staged in and written back (copy flags 3,
//! argIdx 0); once both are reported, doubles the words.  entry 1 puts
//! the copies at FPGA address 16 instead, entry 2 gives them argIdx 3 (the
//! request's argument count): the hostile entries a host must refuse.
Kernel spawnHost();
//! By name ("vecdot", "add-one", "never", "spawn-host"); empty for another.
Kernel byName(const std::string &name);
} // namespace kernels

class HardwareModel {
public:
	static constexpr uint32_t AcknowledgedRelease = 0x80000001u;

	struct InstrumentationRing {
		uint64_t _address;
		uint32_t _events;
	};

	//! A model of the hardware behind the queues that the fpga's block names.
	explicit HardwareModel(std::shared_ptr<SimulatedFpga> fpga, const std::vector<uint8_t> &block);
	~HardwareModel();
	HardwareModel(const HardwareModel &) = delete;
	HardwareModel &operator=(const HardwareModel &) = delete;

	void registerKernel(uint64_t type, Kernel kernel);

	//! One pass over the reset register and every accelerator: true when
	//! anything happened.
	bool step();
	//! Steps until a pass does nothing.
	void runUntilIdle();
	//! The model's thread, stepping until stop.
	void start();
	void stop();

	//! The counter: cycles at frequency, on the board's counter register
	//! (0: a count of the model's own, only what advance adds).
	void setFrequency(uint64_t hertz);
	void advance(uint64_t cycles);
	uint64_t now() const;

	// What happened, for tests.
	unsigned resets() const;
	bool released() const;
	uint64_t consumed(unsigned accelerator) const;
	uint64_t reported(unsigned accelerator) const;
	uint64_t kernelRuns(unsigned accelerator) const;
	uint64_t kernelFaults() const;
	bool stopped(unsigned accelerator) const;
	std::optional<InstrumentationRing> instrumentationRing(unsigned accelerator) const;

	//! Every spawn-in report consumed: (taskID, parentID), in order.
	std::vector<std::pair<uint64_t, uint64_t>> spawnReports() const;
	//! Entries written into the spawn-out queue so far.
	uint64_t spawned() const;
	//! While held, the spawn-in queue is not consumed (it fills up).
	void holdSpawnIn(bool hold);
	//! A spawn-out entry written by hand, word for word (the header last),
	//! at the model's write index; false when the queue has no room.
	bool writeSpawnOut(const std::vector<uint64_t> &words);
	//! A record written by hand into an accelerator's ring; false when its
	//! slot is full or there is no ring.
	bool writeRecord(unsigned accelerator, uint32_t eventId, uint32_t eventType, uint64_t timestamp, uint64_t value);
	//! Records lost so far to a full ring.
	uint64_t lostRecords(unsigned accelerator) const;
	//! The words of every command consumed, in order (only while recording).
	void recordCommands(bool record);
	std::vector<std::vector<uint64_t>> commands(unsigned accelerator) const;
	//! Nanoseconds spent in passes that did something.
	uint64_t busyNanoseconds() const;

	unsigned accelerators() const { return _accelerators; }

private:
	struct Accelerator {
		uint64_t _type = 0;
		uint32_t _inIndex = 0, _outIndex = 0;
		enum class State { Idle, Periodic, Spawning, Stopped } _state = State::Idle;
		// A periodic task under way.
		uint64_t _taskID = 0;
		std::vector<KernelArg> _args;
		uint32_t _repsLeft = 0, _repetition = 0, _period = 0;
		uint64_t _nextRun = 0;
		// Finished tasks the command-out subqueue had no room for yet.
		std::vector<uint64_t> _reports;
		std::optional<InstrumentationRing> _ring;
		uint32_t _ringIndex = 0;
		uint64_t _lost = 0, _lostTotal = 0;
		// A task waiting for the host: its requests not written yet, the
		// ids written and not reported, the phase to run next.
		std::vector<SpawnRequest> _toSpawn;
		std::vector<uint64_t> _awaiting;
		unsigned _phase = 0;
		uint64_t _consumed = 0, _reported = 0, _runs = 0;
		std::vector<std::vector<uint64_t>> _commands;
	};

	const std::shared_ptr<SimulatedFpga> _fpga;
	unsigned _accelerators = 0;
	uint32_t _inLength = 0, _outLength = 0;
	uint64_t *_cmdIn = nullptr, *_cmdOut = nullptr;
	uint32_t *_reset = nullptr;
	uint64_t *_spawnOut = nullptr, *_spawnIn = nullptr;
	uint32_t _spawnOutLength = 0, _spawnInLength = 0;

	//! Guards everything below; a pass holds it throughout.
	mutable std::mutex _lock;
	std::vector<Accelerator> _accs;
	std::map<uint64_t, Kernel> _kernels;
	bool _released = false, _record = false;
	unsigned _resets = 0;
	uint64_t _faults = 0, _busy = 0;
	uint64_t _frequency = 0, _manual = 0;
	// The spawn queues: the write index and the entries (start, length)
	// not yet given back, oldest first; the read index of spawn in.
	uint32_t _spawnOutIndex = 0, _spawnInIndex = 0;
	std::vector<std::pair<uint32_t, uint32_t>> _outstanding;
	uint64_t _nextSpawnId = 0x5000, _spawned = 0;
	std::vector<std::pair<uint64_t, uint64_t>> _spawnReports;
	std::vector<uint64_t> _answered;
	bool _holdSpawnIn = false;

	std::thread _thread;
	std::atomic<bool> _stop{false};

	uint64_t nowLocked() const;
	bool checkReset();
	bool serve(unsigned index, Accelerator &accel);
	bool runKernel(Accelerator &accel, const std::vector<KernelArg> &args, unsigned repetition);
	bool flushReports(unsigned index, Accelerator &accel);
	//! Runs a task's kernel at a phase; true once the task has finished.
	bool runPhase(unsigned index, Accelerator &accel);
	bool serveSpawning(unsigned index, Accelerator &accel);
	bool consumeSpawnIn();
	bool writeSpawnOutLocked(const std::vector<uint64_t> &words);
	bool writeRecordLocked(Accelerator &accel, uint32_t eventId, uint32_t eventType, uint64_t timestamp, uint64_t value);
	void record(Accelerator &accel, uint32_t eventId, uint32_t eventType, uint64_t value);
};

//! A board as a test describes it: the block from the block builder, the
//! DMA cap and the fault plan; the model is stepped unless started.
struct BoardSpec {
	std::vector<uint8_t> _block;
	uint64_t _dmaLimit = 64 << 20;
	std::vector<Fault> _faults;
};

struct ModelBoard {
	std::shared_ptr<SimulatedFpga> _fpga;
	std::unique_ptr<HardwareModel> _model;
};

//! Attaches the FPGA to the process's board, plans the faults, and makes
//! its model (with no kernel registered).
ModelBoard attachModelBoard(const BoardSpec &spec);

} // namespace simboard

#endif // KORDO_TESTS_FPGA_HARDWARE_MODEL_HPP
