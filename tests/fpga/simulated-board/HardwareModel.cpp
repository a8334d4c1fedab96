/*
 * Plays the device's end of the queues from a single function, step, which takes the lock, looks
 * at the reset register, drains spawn-in and then serves each accelerator in turn. An accelerator
 * is a small state machine: serve decodes a command, runPhase or the periodic branch calls
 * runKernel, and flushReports hands the taskID back. Work that cannot go on, such as a full queue,
 * a task waiting for the host or a run not yet due, stays in the Accelerator and is tried again on
 * a later pass, so nothing blocks. Methods ending in Locked, and the private ones step calls,
 * expect _lock to be held already. Each hand-over keeps one order: body words, barrier, then the
 * byte or word that marks the entry.
 */
#include "HardwareModel.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "hwqueues.h"
#include "ring-access.h"

namespace simboard {

namespace {

// A word that does not lie wholly inside the block reads as 0, so a short block gives zero lengths
// and counts rather than a read past its end. Word 7, for example, needs at least 32 bytes.
uint32_t blockWord(const std::vector<uint8_t> &block, unsigned index)
{
	uint32_t value = 0;
	if (block.size() >= 4 * (index + 1))
		memcpy(&value, block.data() + 4 * index, sizeof(value));
	return value;
}

uint64_t blockAddress(const std::vector<uint8_t> &block, unsigned index)
{
	return blockWord(block, index) | (uint64_t(blockWord(block, index + 1)) << 32);
}

// The model's side of the rings goes through the library's own accesses and
// barriers (ring-access.h): the barriers are what order each hand-over.
uint64_t load(const uint64_t *word)
{
	return ringLoad64(word);
}

void store(uint64_t *word, uint64_t value)
{
	ringStore64(word, value);
}

// Gives the header's valid byte its own address, so that it can be stored alone and the header's
// other bytes stay as they are.
uint8_t *validByte(uint64_t *word)
{
	return reinterpret_cast<uint8_t *>(word) + HWQ_VALID_BYTE;
}

} // namespace

// Without spawn queues this throws inside the kernel; runKernel catches it, counts a fault and
// lets the task finish.
void KernelRun::spawn(SpawnRequest request) const
{
	if (_spawns == nullptr)
		throw std::runtime_error("this board has no spawn queues");
	_spawns->push_back(std::move(request));
}

uint8_t *KernelRun::memory(uint64_t bus, uint64_t length) const
{
	// The cast below would cut a wider address down to some other valid one, so it is refused
	// first.
	if (bus > UINT32_MAX)
		return nullptr;
	return _fpga.dmaMemory(static_cast<uint32_t>(bus), length);
}

namespace kernels {

Kernel vecdot()
{
	return [](const KernelRun &run) {
		constexpr size_t N = 32;
		// Too few arguments end the run as an ordinary finish: memory is untouched and no fault is
		// counted.
		if (run._args.size() < 3)
			return true;
		auto *v1 = reinterpret_cast<float *>(run.memory(run._args[0]._value, N * sizeof(float)));
		auto *v2 = reinterpret_cast<float *>(run.memory(run._args[1]._value, N * sizeof(float)));
		auto *result = reinterpret_cast<float *>(run.memory(run._args[2]._value, sizeof(float)));
		if (v1 == nullptr || v2 == nullptr || result == nullptr)
			throw std::runtime_error("vecdotExample: an argument is no DMA buffer");
		// The sum starts from what the result already holds, so the caller's initial value counts.
		// Truncating at each step matters: from 0, three products of 1.5 give 1, 2 and 3, where
		// the plain sum 4.5 would give 4.
		int32_t sum = static_cast<int32_t>(*result);
		for (size_t i = 0; i < N; ++i) {
			const float product = v1[i] * v2[i];
			sum = static_cast<int32_t>(static_cast<float>(sum) + product);
		}
		*result = static_cast<float>(sum);
		return true;
	};
}

Kernel addOne()
{
	return [](const KernelRun &run) {
		if (run._args.size() < 2)
			return true;
		const uint64_t n = run._args[1]._value;
		auto *words = reinterpret_cast<uint64_t *>(run.memory(run._args[0]._value, n * sizeof(uint64_t)));
		if (words == nullptr)
			throw std::runtime_error("addOne: the argument is no DMA buffer");
		for (uint64_t i = 0; i < n; ++i)
			++words[i];
		return true;
	};
}

Kernel never()
{
	// False makes the caller put the accelerator in Stopped, where it stays until the next release
	// from reset.
	return [](const KernelRun &) { return false; };
}

Kernel spawnHost()
{
	return [](const KernelRun &run) {
		if (run._args.size() < 5)
			return true;
		const uint64_t address = run._args[0]._value, n = run._args[1]._value;
		// The byte count has to fit the 32-bit size of a SpawnCopy, so n may be at most 536870911
		// (UINT32_MAX / 8).
		if (n == 0 || n > UINT32_MAX / sizeof(uint64_t))
			throw std::runtime_error("spawnHost: no words to hand over");
		// Phase 0 only asks. The pending requests make runPhase move on to phase 1, which runs the
		// doubling below once both tasks are answered.
		if (run._phase == 0) {
			const uint64_t entry = run._args[4]._value;
			const SpawnCopy copy{(entry == 1) ? 16 : address, 3, static_cast<uint8_t>((entry == 2) ? 3 : 0),
				static_cast<uint32_t>(n * sizeof(uint64_t))};
			for (int task = 0; task < 2; ++task)
				run.spawn(SpawnRequest{run._args[2]._value, {0, run._args[3]._value, n}, {}, {copy}});
			return true;
		}
		auto *words = reinterpret_cast<uint64_t *>(run.memory(address, n * sizeof(uint64_t)));
		if (words == nullptr)
			throw std::runtime_error("spawnHost: the argument is no DMA buffer");
		for (uint64_t i = 0; i < n; ++i)
			words[i] *= 2;
		return true;
	};
}

Kernel byName(const std::string &name)
{
	if (name == "vecdot")
		return vecdot();
	if (name == "add-one")
		return addOne();
	if (name == "never")
		return never();
	if (name == "spawn-host")
		return spawnHost();
	// An empty function that is registered anyway throws std::bad_function_call when run, which
	// runKernel counts as a fault.
	return Kernel();
}

} // namespace kernels

// Reads the queues' places from the block, by word index. The subqueues of one direction lie back
// to back, accelerator i starting at word i times the length; the product is taken in 64 bits so
// that it cannot wrap at 32.
HardwareModel::HardwareModel(std::shared_ptr<SimulatedFpga> fpga, const std::vector<uint8_t> &block) :
	_fpga(std::move(fpga))
{
	_accelerators = blockWord(block, 1);
	_inLength = blockWord(block, 9);
	_outLength = blockWord(block, 12);
	_accs.resize(_accelerators);
	_cmdIn = reinterpret_cast<uint64_t *>(
		_fpga->fpgaMemory(blockAddress(block, 7), uint64_t(_accelerators) * _inLength * 8));
	_cmdOut = reinterpret_cast<uint64_t *>(
		_fpga->fpgaMemory(blockAddress(block, 10), uint64_t(_accelerators) * _outLength * 8));
	_reset = reinterpret_cast<uint32_t *>(_fpga->fpgaMemory(blockAddress(block, 19), 4));
	// Bit 8 of word 2 tells whether the board has spawn queues; without it both pointers stay
	// null, which is what the spawn code tests.
	if (blockWord(block, 2) & (1u << 8)) {
		_spawnInLength = blockWord(block, 15);
		_spawnOutLength = blockWord(block, 18);
		_spawnIn = reinterpret_cast<uint64_t *>(_fpga->fpgaMemory(blockAddress(block, 13), uint64_t(_spawnInLength) * 8));
		_spawnOut = reinterpret_cast<uint64_t *>(_fpga->fpgaMemory(blockAddress(block, 16), uint64_t(_spawnOutLength) * 8));
		// A spawn-in entry takes 3 words and the shortest spawn-out entry 4 (header, id, parent,
		// type). A smaller or unmapped queue disables both, since one is no use without the other.
		if (_spawnIn == nullptr || _spawnOut == nullptr || _spawnInLength < 3 || _spawnOutLength < 4) {
			_spawnIn = _spawnOut = nullptr;
			_spawnInLength = _spawnOutLength = 0;
		}
	}

	// The accelerators' types, numbered over the type table.
	const uint32_t descriptor = blockWord(block, 29);
	// The upper half is the table's offset in words, the lower half its size in bytes, at 44 bytes
	// (11 words) a type. 0x00200058 means two types starting at word 32.
	const uint32_t offset = descriptor >> 16, types = (descriptor & 0xFFFF) / 44;
	unsigned next = 0;
	for (uint32_t t = 0; t < types; ++t) {
		const uint32_t w0 = blockWord(block, offset + 11 * t), w1 = blockWord(block, offset + 11 * t + 1);
		// The 40-bit type straddles two words. With w0 = 0x12340002 and w1 = 0xAB the type is
		// 0xAB1234, and the low half of w0 gives it two accelerators.
		const uint64_t type = (w0 >> 16) | (uint64_t(w1 & 0xFFFFFF) << 16);
		// The bound on next keeps a table that lists more instances than there are accelerators
		// from writing past _accs; accelerators the table does not reach keep type 0.
		for (uint32_t k = 0; k < (w0 & 0xFFFF) && next < _accelerators; ++k)
			_accs[next++]._type = type;
	}
}

HardwareModel::~HardwareModel()
{
	// The thread uses the members, and destroying a std::thread that is still joinable ends the
	// process, so it is joined first.
	stop();
}

// The kernel is looked up at each run, so a new one for the same type replaces the old from the
// next run on. Kernels run with _lock held: one that calls a locking method of this model would
// deadlock.
void HardwareModel::registerKernel(uint64_t type, Kernel kernel)
{
	std::lock_guard<std::mutex> guard(_lock);
	_kernels[type] = std::move(kernel);
}

void HardwareModel::setFrequency(uint64_t hertz)
{
	std::lock_guard<std::mutex> guard(_lock);
	// Has to be read before _frequency changes, while nowLocked still returns the board's counter;
	// the manual count then goes on from there.
	if (hertz == 0)
		_manual = nowLocked();
	else
		_fpga->setCounterRate(hertz);
	_frequency = hertz;
}

void HardwareModel::advance(uint64_t cycles)
{
	std::lock_guard<std::mutex> guard(_lock);
	if (_frequency == 0)
		_manual += cycles;
	else
		_fpga->setCounter(_fpga->counter() + cycles);
}

// For callers that hold _lock: the mutex is not recursive, so now() would deadlock inside a pass.
uint64_t HardwareModel::nowLocked() const
{
	return (_frequency == 0) ? _manual : _fpga->counter();
}

uint64_t HardwareModel::now() const
{
	std::lock_guard<std::mutex> guard(_lock);
	return nowLocked();
}

// True when this look changed anything: the first sight of 0 after a release, or a new release.
bool HardwareModel::checkReset()
{
	if (_reset == nullptr)
		return false;
	uint32_t value = __atomic_load_n(_reset, __ATOMIC_RELAXED);
	if (value == 0) {
		const bool changed = _released;
		_released = false;
		return changed;
	}
	// This is the usual case while running: the register holds AcknowledgedRelease, so the release
	// has been dealt with.
	if (value != 1)
		return false;
	// A release that this look is the first to see; the library zeroed the
	// rings before it, so everything starts over at index 0.
	if (!__atomic_compare_exchange_n(_reset, &value, AcknowledgedRelease, false, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED))
		return false;
	ringFullBarrier();
	for (Accelerator &accel : _accs) {
		// The type and what tests read (commands, consumed, reported, runs) survive a reset. All
		// else returns to its defaults: indexes, state, unsent reports, instrumentation ring and
		// lost counts.
		const uint64_t type = accel._type;
		auto commands = std::move(accel._commands);
		const uint64_t consumed = accel._consumed, reported = accel._reported, runs = accel._runs;
		accel = Accelerator();
		accel._type = type;
		accel._commands = std::move(commands);
		accel._consumed = consumed;
		accel._reported = reported;
		accel._runs = runs;
	}
	// _nextSpawnId is left alone, so ids handed out after a reset do not repeat those from before
	// it.
	_spawnOutIndex = _spawnInIndex = 0;
	_outstanding.clear();
	_answered.clear();
	_released = true;
	++_resets;
	return true;
}

bool HardwareModel::runKernel(Accelerator &accel, const std::vector<KernelArg> &args, unsigned repetition)
{
	// Later phases belong to the same run, so a task that spawns counts once, while each
	// repetition of a periodic task counts. Counting comes before the lookup, so a type with no
	// kernel counts too.
	if (accel._phase == 0)
		++accel._runs;
	auto found = _kernels.find(accel._type);
	// A fault still returns true: the task finishes and is reported, so the host is not left
	// waiting for it.
	if (found == _kernels.end()) {
		++_faults;
		return true;
	}
	try {
		KernelRun run{args, *_fpga, repetition};
		run._phase = accel._phase;
		run._spawns = (_spawnOut != nullptr) ? &accel._toSpawn : nullptr;
		return found->second(run);
	} catch (const std::exception &) {
		// Requests made before the throw are dropped; left in place, they would make runPhase wait
		// on the host instead of finishing the task.
		accel._toSpawn.clear();
		++_faults;
		return true;
	}
}

bool HardwareModel::writeRecordLocked(Accelerator &accel, uint32_t eventId, uint32_t eventType, uint64_t timestamp,
	uint64_t value)
{
	if (!accel._ring || accel._ring->_events == 0)
		return false;
	uint8_t *slot = _fpga->dmaMemory(static_cast<uint32_t>(accel._ring->_address + uint64_t(accel._ringIndex) * 24), 24);
	if (slot == nullptr || reinterpret_cast<uintptr_t>(slot) % 8 != 0)
		return false;
	uint64_t *words = reinterpret_cast<uint64_t *>(slot);
	// The upper half of word 0 is the event type. Any other value means the slot has not been
	// emptied; _ringIndex stays put, so the next record tries the same slot.
	if (static_cast<uint32_t>(load(&words[0]) >> 32) != HWQ_EVENT_TYPE_INVALID)
		return false;
	// The library marked the slot empty before this writes it again; the
	// type goes last, as it is what marks the slot full.
	ringFullBarrier();
	store(&words[1], timestamp);
	store(&words[2], value);
	ringFullBarrier();
	store(&words[0], uint64_t(eventId) | uint64_t(eventType) << 32);
	accel._ringIndex = (accel._ringIndex + 1) % accel._ring->_events;
	return true;
}

void HardwareModel::record(Accelerator &accel, uint32_t eventId, uint32_t eventType, uint64_t value)
{
	if (!accel._ring)
		return;
	const uint64_t now = nowLocked();
	// The count of lost records goes out ahead of the new one. With 3 lost and one free slot, the
	// point event takes the slot with value 3, then the new record is lost itself: _lost becomes 1
	// and _lostTotal 4.
	if (accel._lost > 0) {
		if (!writeRecordLocked(accel, 82, HWQ_EVENT_POINT, now, accel._lost)) {
			++accel._lost;
			++accel._lostTotal;
			return;
		}
		accel._lost = 0;
	}
	if (!writeRecordLocked(accel, eventId, eventType, now, value)) {
		++accel._lost;
		++accel._lostTotal;
	}
}

bool HardwareModel::runPhase(unsigned index, Accelerator &accel)
{
	(void) index;
	// Opened at phase 0 and closed at the end, so a task that spawns has one burst across all its
	// phases.
	if (accel._phase == 0)
		record(accel, 80, HWQ_EVENT_BURST_OPEN, accel._taskID);
	const bool finished = runKernel(accel, accel._args, 0);
	if (!finished) {
		accel._state = Accelerator::State::Stopped;
		return false;
	}
	// Requests left by the kernel mean the task is not over. serveSpawning writes them and comes
	// back here with the phase already raised.
	if (!accel._toSpawn.empty()) {
		accel._state = Accelerator::State::Spawning;
		++accel._phase;
		return false;
	}
	record(accel, 80, HWQ_EVENT_BURST_CLOSE, accel._taskID);
	accel._phase = 0;
	accel._state = Accelerator::State::Idle;
	return true;
}

bool HardwareModel::writeSpawnOutLocked(const std::vector<uint64_t> &words)
{
	// An entry longer than the whole queue could never fit, whatever the host gives back.
	if (_spawnOut == nullptr || words.empty() || words.size() > _spawnOutLength)
		return false;
	const uint32_t length = static_cast<uint32_t>(words.size());
	// Room is worked out from _outstanding, and given-back entries are dropped only when space is
	// needed. In a 16-word queue holding two 6-word entries, 4 words are free; a third waits until
	// the oldest is given back, which leaves 10.
	uint32_t used = 0;
	for (const auto &entry : _outstanding)
		used += entry.second;
	// Entries come back in order: the oldest given back frees its words.
	while (!_outstanding.empty() && _spawnOutLength - used < length
			&& hwqHeaderValid(load(&_spawnOut[_outstanding.front().first])) != HWQ_VALID_COMPLETE) {
		used -= _outstanding.front().second;
		_outstanding.erase(_outstanding.begin());
	}
	if (_spawnOutLength - used < length)
		return false;
	// The library cleared the words before it gave the entry back.
	ringFullBarrier();
	for (uint32_t i = 1; i < length; ++i)
		store(&_spawnOut[(_spawnOutIndex + i) % _spawnOutLength], words[i]);
	// The header's counts before its valid byte, each half-word of it whole
	// before a reader that sees the byte reads the rest again (a 64-bit
	// store is two on some 32-bit cores, and under emulation).
	ringFullBarrier();
	store(&_spawnOut[_spawnOutIndex], words[0] & ~(uint64_t(0xff) << (8 * HWQ_VALID_BYTE)));
	ringFullBarrier();
	// The byte comes from words[0], so an entry written by hand carries whatever valid byte the
	// test chose.
	ringStore8(validByte(&_spawnOut[_spawnOutIndex]), hwqHeaderValid(words[0]));
	_outstanding.emplace_back(_spawnOutIndex, length);
	_spawnOutIndex = (_spawnOutIndex + length) % _spawnOutLength;
	++_spawned;
	return true;
}

// Takes reports until it meets an entry that is not valid. Emptying each one as it goes is what
// ends the loop even if the queue was full.
bool HardwareModel::consumeSpawnIn()
{
	if (_spawnIn == nullptr || _holdSpawnIn)
		return false;
	bool moved = false;
	for (;;) {
		uint64_t *header = &_spawnIn[_spawnInIndex];
		if (ringLoad8(validByte(header)) != HWQ_VALID_COMPLETE)
			return moved;
		ringFullBarrier();
		uint64_t *task = &_spawnIn[(_spawnInIndex + 1) % _spawnInLength];
		uint64_t *parent = &_spawnIn[(_spawnInIndex + 2) % _spawnInLength];
		const uint64_t taskID = load(task), parentID = load(parent);
		// Both words are zeroed before the valid byte is cleared: once it is, the host may write
		// the entry again and a late store would destroy its data.
		store(task, 0);
		store(parent, 0);
		ringFullBarrier();
		ringStore8(validByte(header), HWQ_VALID_EMPTY);
		_spawnInIndex = (_spawnInIndex + HWQ_SPAWN_IN_WORDS) % _spawnInLength;
		_spawnReports.emplace_back(taskID, parentID);
		// Kept until serveSpawning finds the accelerator waiting for this id; _spawnReports is the
		// lasting log for tests.
		_answered.push_back(taskID);
		moved = true;
	}
}

// Writes as many requests as fit, strikes off the answered ids, and runs the next phase once both
// lists are empty.
bool HardwareModel::serveSpawning(unsigned index, Accelerator &accel)
{
	bool moved = false;
	while (!accel._toSpawn.empty()) {
		const SpawnRequest &request = accel._toSpawn.front();
		const uint64_t id = _nextSpawnId++;
		// Header bytes 1, 2 and 3 count arguments, dependences and copies, and byte 7 is the valid
		// byte. Three arguments and one copy give 0x01000300 in the low half, and 4 + 2 + 3 = 9
		// words in all.
		std::vector<uint64_t> words = {uint64_t(request._args.size() & 0xFF) << 8
				| uint64_t(request._deps.size() & 0xFF) << 16 | uint64_t(request._copies.size() & 0xFF) << 24
				| uint64_t(HWQ_VALID_COMPLETE) << 56,
			id, accel._taskID, request._type};
		words.insert(words.end(), request._deps.begin(), request._deps.end());
		for (const SpawnCopy &copy : request._copies) {
			words.push_back(copy._address);
			// Flags in byte 0, argIdx in byte 1, the size in the upper half: flags 3, argIdx 0 and
			// 64 bytes make 0x4000000003.
			words.push_back(uint64_t(copy._flags) | uint64_t(copy._argIdx) << 8 | uint64_t(copy._size) << 32);
		}
		words.insert(words.end(), request._args.begin(), request._args.end());
		if (!writeSpawnOutLocked(words)) {
			// The entry was not written, so its id is taken back and the retry uses the same one.
			--_nextSpawnId;
			return moved;
		}
		accel._awaiting.push_back(id);
		accel._toSpawn.erase(accel._toSpawn.begin());
		moved = true;
	}
	// Answers may come in any order and may belong to other accelerators, so each awaited id is
	// searched for and removed from both lists.
	for (auto it = accel._awaiting.begin(); it != accel._awaiting.end();) {
		auto answered = std::find(_answered.begin(), _answered.end(), *it);
		if (answered == _answered.end()) {
			++it;
			continue;
		}
		_answered.erase(answered);
		it = accel._awaiting.erase(it);
		moved = true;
	}
	if (!accel._awaiting.empty())
		return moved;
	// This phase may ask for more tasks; then the state stays Spawning and the cycle starts again.
	if (runPhase(index, accel)) {
		accel._reports.push_back(accel._taskID);
		flushReports(index, accel);
	}
	return true;
}

bool HardwareModel::flushReports(unsigned index, Accelerator &accel)
{
	bool moved = false;
	uint64_t *queue = _cmdOut + size_t(index) * _outLength;
	while (!accel._reports.empty()) {
		uint64_t *header = &queue[accel._outIndex];
		// The host has not taken this entry yet. The reports stay queued in order, and serve tries
		// again at its next pass.
		if (ringLoad8(validByte(header)) == HWQ_VALID_COMPLETE)
			break;
		// The library emptied the entry before this writes it again.
		ringFullBarrier();
		store(&queue[(accel._outIndex + 1) % _outLength], accel._reports.front());
		// The taskID is there before the library can see the entry.
		ringFullBarrier();
		ringStore8(validByte(header), HWQ_VALID_COMPLETE);
		accel._outIndex = (accel._outIndex + HWQ_CMD_OUT_WORDS) % _outLength;
		accel._reports.erase(accel._reports.begin());
		++accel._reported;
		moved = true;
	}
	return moved;
}

bool HardwareModel::serve(unsigned index, Accelerator &accel)
{
	bool moved = flushReports(index, accel);
	// No new command is taken while a report is unsent, so a full command-out subqueue holds back
	// command-in as well.
	if (!accel._reports.empty())
		return moved;
	if (accel._state == Accelerator::State::Stopped)
		return moved;
	if (accel._state == Accelerator::State::Spawning)
		return serveSpawning(index, accel) || moved;
	if (accel._state == Accelerator::State::Periodic) {
		if (nowLocked() < accel._nextRun)
			return moved;
		const bool finished = runKernel(accel, accel._args, accel._repetition++);
		// Periodic tasks do not ask the host for tasks.
		accel._toSpawn.clear();
		if (!finished) {
			accel._state = Accelerator::State::Stopped;
			return true;
		}
		// Counted from the planned time, not from now, so a late pass does not shift the schedule.
		// If the run due at 1000 with period 100 happens at 1130, the next is due at 1100, at
		// once, and the one after at 1200.
		accel._nextRun += accel._period;
		if (--accel._repsLeft == 0) {
			accel._state = Accelerator::State::Idle;
			accel._reports.push_back(accel._taskID);
			flushReports(index, accel);
		}
		return true;
	}

	uint64_t *queue = _cmdIn + size_t(index) * _inLength;
	const uint64_t header = load(&queue[accel._inIndex]);
	if (hwqHeaderValid(header) != HWQ_VALID_COMPLETE)
		return moved;
	const uint32_t length = hwqCmdLength(header);
	// Such a length gives no way to find the next header, so the accelerator stops with the entry
	// still marked valid.
	if (length == 0 || length > _inLength) {
		accel._state = Accelerator::State::Stopped;
		return true;
	}
	// The body was stored before the header: read it after this barrier.
	ringFullBarrier();
	std::vector<uint64_t> words(length);
	words[0] = header;
	for (uint32_t i = 1; i < length; ++i) {
		uint64_t *word = &queue[(accel._inIndex + i) % _inLength];
		words[i] = load(word);
		store(word, 0);
	}
	// The body is zeroed, and the kernel's inputs read, before the library
	// may reclaim the slots.
	ringFullBarrier();
	ringStore8(validByte(&queue[accel._inIndex]), HWQ_VALID_EMPTY);
	accel._inIndex = (accel._inIndex + length) % _inLength;
	++accel._consumed;
	if (_record)
		accel._commands.push_back(words);

	const uint8_t code = hwqHeaderCode(header);
	// Arguments are pairs of words from word 3 on, or from word 4 for a periodic task, whose word
	// 3 holds count and period. An execute command of 7 words has two, at words 3 and 5.
	const uint32_t first = (code == HWQ_CMD_PERI_TASK) ? 4 : 3;
	std::vector<KernelArg> args;
	if (code == HWQ_CMD_EXEC_TASK || code == HWQ_CMD_PERI_TASK) {
		for (uint32_t i = first; i + 1 < length; i += 2)
			args.push_back(KernelArg{static_cast<uint8_t>(words[i]), static_cast<uint32_t>(words[i] >> 32), words[i + 1]});
	}
	switch (code) {
	case HWQ_CMD_EXEC_TASK:
		accel._taskID = words[1];
		// Kept in the accelerator because later phases run long after the command's slots were
		// given back.
		accel._args = std::move(args);
		accel._phase = 0;
		if (runPhase(index, accel)) {
			accel._reports.push_back(words[1]);
			flushReports(index, accel);
		}
		break;
	case HWQ_CMD_SETUP_HW_INS:
		accel._ring = InstrumentationRing{words[1], static_cast<uint32_t>(header >> 8)};
		break;
	case HWQ_CMD_PERI_TASK:
		accel._taskID = words[1];
		// The low half is the number of runs, the upper half the period: 0x6400000003 is 3 runs,
		// 100 cycles apart. The first is due at once and happens on the next pass.
		accel._repsLeft = static_cast<uint32_t>(words[3]);
		accel._period = static_cast<uint32_t>(words[3] >> 32);
		accel._repetition = 0;
		accel._args = std::move(args);
		accel._nextRun = nowLocked();
		// Reported without a run. Entering Periodic with 0 left would wrap the count at its first
		// decrement.
		if (accel._repsLeft == 0) {
			accel._reports.push_back(accel._taskID);
			flushReports(index, accel);
		} else {
			accel._state = Accelerator::State::Periodic;
		}
		break;
	// A code not handled here, but with a usable length, is consumed and skipped without a report.
	default:
		break;
	}
	return true;
}

bool HardwareModel::step()
{
	std::lock_guard<std::mutex> guard(_lock);
	const auto begin = std::chrono::steady_clock::now();
	bool moved = checkReset();
	if (_released && _cmdIn != nullptr && _cmdOut != nullptr && _inLength > 0 && _outLength > 0) {
		// Comes before the accelerators, so a task whose last answer has just arrived goes on in
		// this same pass.
		moved |= consumeSpawnIn();
		for (unsigned i = 0; i < _accelerators; ++i)
			moved |= serve(i, _accs[i]);
	}
	if (moved)
		_busy += static_cast<uint64_t>(
			std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - begin).count());
	return moved;
}

// Also returns while a periodic run is not yet due or a task waits for the host; advance the
// counter or let the host answer, then call it again.
void HardwareModel::runUntilIdle()
{
	while (step()) {
	}
}

void HardwareModel::start()
{
	if (_thread.joinable())
		return;
	// Cleared before the thread exists, so that a model stopped earlier can be started again.
	_stop.store(false, std::memory_order_relaxed);
	_thread = std::thread([this] {
		// Relaxed: the flag carries no data; join orders the rest.
		while (!_stop.load(std::memory_order_relaxed)) {
			if (!step())
				std::this_thread::yield();
		}
	});
}

// A second call, such as the destructor's, finds nothing to join and returns. It must not be
// called with _lock held, as the thread needs the lock to end its pass.
void HardwareModel::stop()
{
	if (!_thread.joinable())
		return;
	_stop.store(true, std::memory_order_relaxed);
	_thread.join();
}

unsigned HardwareModel::resets() const
{
	std::lock_guard<std::mutex> guard(_lock);
	return _resets;
}

bool HardwareModel::released() const
{
	std::lock_guard<std::mutex> guard(_lock);
	return _released;
}

// An accelerator index out of range throws std::out_of_range, here and in the other calls that
// take one.
uint64_t HardwareModel::consumed(unsigned accelerator) const
{
	std::lock_guard<std::mutex> guard(_lock);
	return _accs.at(accelerator)._consumed;
}

uint64_t HardwareModel::reported(unsigned accelerator) const
{
	std::lock_guard<std::mutex> guard(_lock);
	return _accs.at(accelerator)._reported;
}

uint64_t HardwareModel::kernelRuns(unsigned accelerator) const
{
	std::lock_guard<std::mutex> guard(_lock);
	return _accs.at(accelerator)._runs;
}

uint64_t HardwareModel::kernelFaults() const
{
	std::lock_guard<std::mutex> guard(_lock);
	return _faults;
}

// True after a kernel returned false or a command had an unusable length; the next release clears
// it.
bool HardwareModel::stopped(unsigned accelerator) const
{
	std::lock_guard<std::mutex> guard(_lock);
	return _accs.at(accelerator)._state == Accelerator::State::Stopped;
}

std::optional<HardwareModel::InstrumentationRing> HardwareModel::instrumentationRing(unsigned accelerator) const
{
	std::lock_guard<std::mutex> guard(_lock);
	return _accs.at(accelerator)._ring;
}

std::vector<std::pair<uint64_t, uint64_t>> HardwareModel::spawnReports() const
{
	std::lock_guard<std::mutex> guard(_lock);
	return _spawnReports;
}

uint64_t HardwareModel::spawned() const
{
	std::lock_guard<std::mutex> guard(_lock);
	return _spawned;
}

void HardwareModel::holdSpawnIn(bool hold)
{
	std::lock_guard<std::mutex> guard(_lock);
	_holdSpawnIn = hold;
}

// Registers no accelerator as waiting for the entry's id, so a report for it shows in spawnReports
// without resuming a task.
bool HardwareModel::writeSpawnOut(const std::vector<uint64_t> &words)
{
	std::lock_guard<std::mutex> guard(_lock);
	return writeSpawnOutLocked(words);
}

// The timestamp is the caller's, and a false here is not added to lostRecords, which counts the
// model's own records.
bool HardwareModel::writeRecord(unsigned accelerator, uint32_t eventId, uint32_t eventType, uint64_t timestamp,
	uint64_t value)
{
	std::lock_guard<std::mutex> guard(_lock);
	return writeRecordLocked(_accs.at(accelerator), eventId, eventType, timestamp, value);
}

// Counts from the last release, and includes losses already announced by a point event.
uint64_t HardwareModel::lostRecords(unsigned accelerator) const
{
	std::lock_guard<std::mutex> guard(_lock);
	return _accs.at(accelerator)._lostTotal;
}

void HardwareModel::recordCommands(bool record)
{
	std::lock_guard<std::mutex> guard(_lock);
	_record = record;
}

std::vector<std::vector<uint64_t>> HardwareModel::commands(unsigned accelerator) const
{
	std::lock_guard<std::mutex> guard(_lock);
	return _accs.at(accelerator)._commands;
}

// Kernels run inside the pass, so their time is included.
uint64_t HardwareModel::busyNanoseconds() const
{
	std::lock_guard<std::mutex> guard(_lock);
	return _busy;
}

ModelBoard attachModelBoard(const BoardSpec &spec)
{
	FpgaConfig config;
	config._block = spec._block;
	config._dmaLimit = spec._dmaLimit;
	ModelBoard board;
	board._fpga = SimulatedFpga::attach(config);
	// Planned before the model is built, so the faults are already in place when its constructor
	// maps the queues.
	for (const Fault &fault : spec._faults)
		Board::get().plan(fault);
	board._model = std::make_unique<HardwareModel>(board._fpga, spec._block);
	return board;
}

} // namespace simboard
