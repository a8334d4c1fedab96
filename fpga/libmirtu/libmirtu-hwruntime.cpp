// libmirtu's hwruntime back-end: the bitstream information, the hardware
// runtime's rings and the task pool, reached only through the device-call
// layer; memory through libskarn.
#include "libmirtu.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

#include "bitinfo.h"
#include "device-calls.h"
#include "device-files.h"
#include "hwqueues.h"
#include "libskarn.h"
#include "mirtu-internal.hpp"
#include "ring-access.h"
#include "spin-hint.h"
#include "ticket-lock.h"

namespace {

struct acc_t {
	int devId;
	mirtu_acc_info info;
	// The command-in state: guarded by cmdInLock.
	uint16_t cmdInWrIdx;
	uint16_t cmdInRdIdx;
	uint16_t cmdInAvSlots;
	ticketLock_t cmdInLock;
	// The command-out state: the index is written under the exchange lock,
	// and read without it by a poll's first look (atomic accesses).
	uint16_t cmdOutIdx;
	uint16_t cmdOutLock;
	// The instrumentation ring's read index; one reader at a time.
	uint16_t instrIdx;
	uint16_t instrLock;
};

struct task_t {
	//! 0 marks a free entry; claimed with a compare-and-swap.
	uint64_t id;
	//! The command: the entry's slice of the block, or its 512-byte buffer.
	uint64_t *cmdHeader;
	//! The first argument slot inside cmdHeader.
	uint64_t *cmdExecArgs;
	acc_t *accel;
	unsigned extSize : 1;
	unsigned periTask : 1;
};

using mirtu::CommandSlice;
using mirtu::ExtendedCommand;
using mirtu::InPlaceArgs;
using mirtu::PoolEntries;

constexpr uint32_t HeaderWords = 3, PeriodicHeaderWords = 4;
constexpr unsigned LifeTime = 1;
// The ring indices and free counts are 16-bit.
constexpr uint32_t LargestSubqueue = 0xFFFF;
constexpr uint64_t ValidMask = uint64_t(0xFF) << 56;

static_assert(HeaderWords * 8 + 16 * InPlaceArgs <= CommandSlice, "14 arguments fit an execute command's slice");
static_assert(PeriodicHeaderWords * 8 + 16 * InPlaceArgs <= CommandSlice, "and a periodic command's");
static_assert(PeriodicHeaderWords * 8 + 16 * HWQ_MAX_ARGS <= ExtendedCommand, "30 arguments fit the larger buffer");

// The library state.  Written by mirtuInit and mirtuFini under _lifeLock;
// read by the other operations, which run only between the two.
std::mutex _lifeLock;
unsigned _init_cnt = 0;
int _ndevs = 0;
size_t _numAccs = 0;
acc_t *_accs = nullptr;
bit_acc_type_t *_acc_types = nullptr;
task_t *_tasks = nullptr;
uint8_t *_cmdExecTaskBuff = nullptr;
uint64_t *_cmdInQueue = nullptr, *_cmdOutQueue = nullptr, *_spawnOutQueue = nullptr, *_spawnInQueue = nullptr;
uint32_t _cmdInSubqueueLen = 0, _cmdOutSubqueueLen = 0, _spawnOutQueueLen = 0, _spawnInQueueLen = 0;
// The spawn rings' shared indexes, each with a count of its moves in the
// upper half.  With several takers (or writers), one that read an entry at
// index i and then lost its CPU while the others went round the ring back to
// i would otherwise win its compare-and-swap with a stale reading of the
// entry (a wrong length moves the index into the middle of an entry); with
// the count its exchange fails and it reads again.
uint64_t _spawnOutQueueIdx = 0, _spawnInQueueIdx = 0;
uint32_t *_hwruntimeRst = nullptr;
// The instrumentation state, written by mirtuInitHWIns and mirtuFiniHWIns.
bool _instrAvail = false;
size_t _numInstrEvents = 0;
void *_instrBuff = nullptr;
unsigned long _instrBuffPhy = 0;
skarn_buf_handle _instrBuffHandle = nullptr;

__attribute__((format(printf, 1, 2))) void mirtuError(const char *format, ...)
{
	char text[512];
	va_list arguments;
	va_start(arguments, format);
	vsnprintf(text, sizeof(text), format, arguments);
	va_end(arguments);
	fprintf(stderr, "[Mirtu ERROR]: %s\n", text);
}

size_t mappedBytes(uint32_t words, size_t accelerators)
{
	return accelerators * words * sizeof(uint64_t);
}

//! The entry that a handle, or a taskID from the hardware, names; null when
//! it is not one of the pool's entries.
task_t *entryOf(uint64_t address)
{
	const uint64_t first = reinterpret_cast<uintptr_t>(_tasks);
	if (_tasks == nullptr || address < first || address - first >= PoolEntries * sizeof(task_t)
			|| (address - first) % sizeof(task_t) != 0)
		return nullptr;
	return &_tasks[(address - first) / sizeof(task_t)];
}

task_t *liveEntry(mirtu_task_handle handle)
{
	task_t *task = entryOf(reinterpret_cast<uintptr_t>(handle));
	if (task == nullptr || __atomic_load_n(&task->id, __ATOMIC_ACQUIRE) == 0)
		return nullptr;
	return task;
}

acc_t *accelOf(mirtu_acc_handle handle)
{
	const uintptr_t address = reinterpret_cast<uintptr_t>(handle), first = reinterpret_cast<uintptr_t>(_accs);
	if (_accs == nullptr || address < first || address - first >= _numAccs * sizeof(acc_t)
			|| (address - first) % sizeof(acc_t) != 0)
		return nullptr;
	return &_accs[(address - first) / sizeof(acc_t)];
}

uint32_t argCount(const task_t *task)
{
	return static_cast<uint8_t>(task->cmdHeader[0] >> 8);
}

void setArgCount(task_t *task, uint32_t count)
{
	task->cmdHeader[0] = (task->cmdHeader[0] & ~(uint64_t(0xFF) << 8)) | (uint64_t(count) << 8);
}

/*
 * Stores a command of `length` words (word 0 with its valid byte 0x80) in the
 * accelerator's command-in subqueue.
 *
 * Writers of one accelerator reserve their slots under its ticket lock and
 * write the body and then the header outside it.  A writer that finds too
 * few free slots reclaims the commands that the hardware consumed (valid
 * byte 0, code and arguments left in place), from the read index on, one
 * per turn of the lock.  A reserved slot's header holds 0x40 until its
 * writer stores the real header, so a reclaim stops there instead of taking
 * the stale consumed header below it for a free command.
 */
mirtu_stat writeCommand(acc_t *accel, const uint64_t *command, uint32_t length)
{
	const uint32_t queueLength = _cmdInSubqueueLen;
	if (length > queueLength) {
		mirtuError("A command of %u words cannot fit the command-in subqueue of %u words", length, queueLength);
		return MIRTU_ERROR;
	}
	uint64_t *queue = _cmdInQueue + size_t(accel->info.id) * queueLength;

	ticketLockAcquire(&accel->cmdInLock);
	while (accel->cmdInAvSlots < length) {
		const uint64_t header = ringLoad64(&queue[accel->cmdInRdIdx]);
		if (hwqHeaderValid(header) == HWQ_VALID_EMPTY) {
			// The slots in use run from the read index; what the header
			// claims must lie among them, or the counts would go wrong.
			const uint32_t consumed = hwqCmdLength(header);
			if (consumed == 0 || consumed > queueLength - accel->cmdInAvSlots) {
				ticketLockRelease(&accel->cmdInLock);
				mirtuError("The command-in subqueue of accelerator %u holds a consumed command of %u words",
					accel->info.id, consumed);
				return MIRTU_ERROR;
			}
			accel->cmdInAvSlots = static_cast<uint16_t>(accel->cmdInAvSlots + consumed);
			accel->cmdInRdIdx = static_cast<uint16_t>((accel->cmdInRdIdx + consumed) % queueLength);
		}
		ticketLockRelease(&accel->cmdInLock);
		fpgaSpinHint();
		ticketLockAcquire(&accel->cmdInLock);
	}
	const uint32_t start = accel->cmdInWrIdx;
	accel->cmdInWrIdx = static_cast<uint16_t>((start + length) % queueLength);
	accel->cmdInAvSlots = static_cast<uint16_t>(accel->cmdInAvSlots - length);
	const uint64_t stale = ringLoad64(&queue[start]);
	ringStore64(&queue[start], (stale & ~ValidMask) | (uint64_t(HWQ_VALID_RESERVED) << 56));
	ringFullBarrier();
	ticketLockRelease(&accel->cmdInLock);

	for (uint32_t i = 1; i < length; ++i)
		ringStore64(&queue[(start + i) % queueLength], command[i]);
	// Read before the barrier: once the header is out, the task may finish
	// and its collector clear the valid byte of this very word.
	const uint64_t header = command[0];
	// The body is complete before the hardware can see the header.
	ringFullBarrier();
	ringStore64(&queue[start], header);
	return MIRTU_SUCCESS;
}

void unmapRing(void *&address, size_t length, bool &failed)
{
	if (address != nullptr && fpgaDeviceMunmap(address, length) != 0)
		failed = true;
	address = nullptr;
}

//! Opens a device file and maps length bytes of it; the descriptor is
//! closed either way.  Null with the message printed on failure.
template <typename Word>
Word *mapDevice(const char *path, int flags, size_t length, const char *openMessage, const char *mapMessage,
	mirtu_stat &status)
{
	const int fd = fpgaDeviceOpen(path, flags, 0600);
	if (fd < 0) {
		mirtuError("%s", openMessage);
		status = MIRTU_EFILE;
		return nullptr;
	}
	void *address = fpgaDeviceMmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	fpgaDeviceClose(fd);
	if (address == MAP_FAILED) {
		mirtuError("%s", mapMessage);
		status = MIRTU_EFILE;
		return nullptr;
	}
	return static_cast<Word *>(address);
}

void clearInstrumentation()
{
	_numInstrEvents = 0;
	_instrBuff = nullptr;
	_instrBuffPhy = 0;
	_instrBuffHandle = nullptr;
}

//! Undoes whatever mirtuInit did, in reverse order.  The rings' unmapping
//! failures answer true.
bool teardown(bool skarnOpen)
{
	bool unmapFailed = false;
	if (_tasks != nullptr) {
		for (size_t i = 0; i < PoolEntries; ++i) {
			if (_tasks[i].extSize)
				fpgaHostFree(_tasks[i].cmdHeader);
		}
	}
	fpgaHostFree(_cmdExecTaskBuff);
	_cmdExecTaskBuff = nullptr;
	fpgaHostFree(_tasks);
	_tasks = nullptr;
	void *ring = _hwruntimeRst;
	unmapRing(ring, sizeof(uint32_t), unmapFailed);
	_hwruntimeRst = nullptr;
	ring = _spawnInQueue;
	unmapRing(ring, mappedBytes(_spawnInQueueLen, 1), unmapFailed);
	_spawnInQueue = nullptr;
	ring = _spawnOutQueue;
	unmapRing(ring, mappedBytes(_spawnOutQueueLen, 1), unmapFailed);
	_spawnOutQueue = nullptr;
	ring = _cmdOutQueue;
	unmapRing(ring, mappedBytes(_cmdOutSubqueueLen, _numAccs), unmapFailed);
	_cmdOutQueue = nullptr;
	ring = _cmdInQueue;
	unmapRing(ring, mappedBytes(_cmdInSubqueueLen, _numAccs), unmapFailed);
	_cmdInQueue = nullptr;
	fpgaHostFree(_acc_types);
	_acc_types = nullptr;
	fpgaHostFree(_accs);
	_accs = nullptr;
	_numAccs = 0;
	_ndevs = 0;
	if (skarnOpen)
		skarnFini();
	return unmapFailed;
}

//! The checks that keep a block from overrunning the library's tables.
bool blockUsable(const uint32_t *bitinfo)
{
	const unsigned problems = bitinfo_check(bitinfo);
	if (problems & BIT_CHECK_ACC_TYPES_BEYOND) {
		mirtuError("The accelerator type table of the bitinfo reaches beyond the bitinfo");
		return false;
	}
	if (problems & BIT_CHECK_ACC_COUNT_EXCEEDED) {
		mirtuError("The accelerator types of the bitinfo count more than its %u accelerators",
			bitinfo_get_acc_count(bitinfo));
		return false;
	}
	const uint32_t in = bitinfo_get_cmd_in_len(bitinfo), out = bitinfo_get_cmd_out_len(bitinfo);
	if (in > LargestSubqueue) {
		mirtuError("The command-in subqueue length %u of the bitinfo is above %u", in, LargestSubqueue);
		return false;
	}
	if (out < HWQ_CMD_OUT_WORDS || out > LargestSubqueue || out % HWQ_CMD_OUT_WORDS != 0) {
		mirtuError("The command-out subqueue length %u of the bitinfo is not an even number from 2 to %u", out,
			LargestSubqueue - 1);
		return false;
	}
	if (bitinfo_get_feature(bitinfo, BIT_FEATURE_SPAWN_Q)) {
		// The indices are 32-bit; a report needs its three words apart,
		// the smallest request its four.
		const uint32_t spawnIn = bitinfo_get_spawn_in_len(bitinfo), spawnOut = bitinfo_get_spawn_out_len(bitinfo);
		if (spawnIn < HWQ_SPAWN_IN_WORDS || spawnOut < HWQ_SPAWN_OUT_HEADER_WORDS) {
			mirtuError("The spawn queues of the bitinfo are too short: %u words in, %u out", spawnIn, spawnOut);
			return false;
		}
	}
	return true;
}

mirtu_stat initialise()
{
	clearInstrumentation();
	uint32_t *bitinfo = static_cast<uint32_t *>(fpgaHostAllocate(BITINFO_SIZE));
	if (bitinfo == nullptr) {
		mirtuError("Unable to allocate memory for the bitinfo");
		return MIRTU_ERROR;
	}
	mirtu_stat status = MIRTU_SUCCESS;
	bool skarnOpen = false;
	auto fail = [&](mirtu_stat failure) {
		teardown(skarnOpen);
		fpgaHostFree(bitinfo);
		return failure;
	};

	const int fd = fpgaDeviceOpen(VARDA_FPGA_BITINFO_FILE, O_RDONLY, 0);
	if (fd < 0) {
		mirtuError("Unable to open bitinfo file " VARDA_FPGA_BITINFO_FILE);
		return fail(MIRTU_EFILE);
	}
	const bit_driver_version_t driver = bitinfo_check_driver_version(fd);
	if (driver != BIT_DRIVER_SUPPORTED) {
		fpgaDeviceClose(fd);
		return fail(driver == BIT_DRIVER_UNKNOWN ? MIRTU_EFILE : MIRTU_ERROR);
	}
	const int read = bitinfo_read(fd, bitinfo);
	fpgaDeviceClose(fd);
	if (read != 0) {
		mirtuError("Unable to read bitinfo");
		return fail(MIRTU_EFILE);
	}
	if (checkbitstreamCompatibility(bitinfo) == BIT_NO_COMPAT)
		return fail(MIRTU_ERROR);
	if (!blockUsable(bitinfo))
		return fail(MIRTU_ERROR);

	const skarn_status skarn = skarnInit();
	if (skarn != SKARN_SUCCESS) {
		if (skarn == SKARN_ENOENT)
			mirtuError("skarnInitMem failed. Check if skarn device exist in the system");
		else if (skarn == SKARN_EACCES)
			mirtuError("skarnInitMem failed. Current user cannot access skarn device");
		else
			mirtuError("skarnInitMem failed");
		return fail(MIRTU_ERROR);
	}
	skarnOpen = true;

	_cmdInSubqueueLen = bitinfo_get_cmd_in_len(bitinfo);
	const size_t accelerators = bitinfo_get_acc_count(bitinfo);
	_cmdOutSubqueueLen = bitinfo_get_cmd_out_len(bitinfo);
	_accs = static_cast<acc_t *>(fpgaHostAllocate(accelerators * sizeof(acc_t)));
	if (_accs == nullptr) {
		mirtuError("Could not allocate accelerators array");
		return fail(MIRTU_ENOMEM);
	}
	_numAccs = accelerators;
	const uint32_t typeCount = bitinfo_get_acc_type_count(bitinfo);
	_acc_types = static_cast<bit_acc_type_t *>(fpgaHostAllocate(typeCount * sizeof(bit_acc_type_t)));
	if (_acc_types == nullptr) {
		mirtuError("Could not allocate accelerator types array");
		return fail(MIRTU_ENOMEM);
	}
	bitinfo_init_acc_types(bitinfo, _acc_types);
	// Records past the types' counts (a block whose counts add up to less
	// than word 1) still get their own numbers: their subqueues are theirs.
	static const char noDescription[] = "";
	size_t next = 0;
	for (size_t i = 0; i < accelerators; ++i) {
		acc_t &accel = _accs[i];
		memset(&accel, 0, sizeof(accel));
		accel.info = mirtu_acc_info{static_cast<mirtu_acc_id>(i), 0, 0, noDescription};
		accel.cmdInAvSlots = static_cast<uint16_t>(_cmdInSubqueueLen);
		ticketLockInit(&accel.cmdInLock);
	}
	for (uint32_t t = 0; t < typeCount; ++t) {
		for (uint32_t k = 0; k < _acc_types[t].count && next < accelerators; ++k, ++next) {
			_accs[next].info.type = _acc_types[t].type;
			_accs[next].info.freq = _acc_types[t].freq;
			_accs[next].info.description = _acc_types[t].description;
		}
	}

	_cmdInQueue = mapDevice<uint64_t>(VARDA_FPGA_CMD_IN_QUEUE_FILE, O_RDWR, mappedBytes(_cmdInSubqueueLen, _numAccs),
		"Cannot open basic hwruntime device files", "Cannot map hwruntime/cmd_in_queue", status);
	if (_cmdInQueue == nullptr)
		return fail(status);
	_cmdOutQueue = mapDevice<uint64_t>(VARDA_FPGA_CMD_OUT_QUEUE_FILE, O_RDWR,
		mappedBytes(_cmdOutSubqueueLen, _numAccs), "Cannot open basic hwruntime device files",
		"Cannot map hwruntime/cmd_out_queue", status);
	if (_cmdOutQueue == nullptr)
		return fail(status);

	_instrAvail = bitinfo_get_feature(bitinfo, BIT_FEATURE_INST) != 0;
	if (bitinfo_get_feature(bitinfo, BIT_FEATURE_SPAWN_Q)) {
		_spawnInQueueLen = bitinfo_get_spawn_in_len(bitinfo);
		_spawnOutQueueLen = bitinfo_get_spawn_out_len(bitinfo);
		_spawnOutQueue = mapDevice<uint64_t>(VARDA_FPGA_SPAWN_OUT_QUEUE_FILE, O_RDWR,
			mappedBytes(_spawnOutQueueLen, 1), "Cannot open hwruntime/spawn_out_queue device file",
			"Cannot map hwruntime/spawn_out_queue", status);
		if (_spawnOutQueue == nullptr)
			return fail(status);
		_spawnInQueue = mapDevice<uint64_t>(VARDA_FPGA_SPAWN_IN_QUEUE_FILE, O_RDWR, mappedBytes(_spawnInQueueLen, 1),
			"Cannot open hwruntime/spawn_in_queue device file", "Cannot map hwruntime/spawn_in_queue", status);
		if (_spawnInQueue == nullptr)
			return fail(status);
	} else {
		_spawnInQueueLen = _spawnOutQueueLen = 0;
	}
	_spawnInQueueIdx = _spawnOutQueueIdx = 0;

	_hwruntimeRst = mapDevice<uint32_t>(VARDA_FPGA_RSTN_FILE, O_RDWR, sizeof(uint32_t),
		"Cannot open hwruntime reset file", "Cannot map hwruntime/ctrl", status);
	if (_hwruntimeRst == nullptr)
		return fail(status);

	// The rings are empty before the hardware runtime leaves reset.
	auto zero = [](uint64_t *ring, size_t words) {
		for (size_t i = 0; i < words; ++i)
			ringStore64(&ring[i], 0);
	};
	zero(_cmdInQueue, size_t(_cmdInSubqueueLen) * _numAccs);
	zero(_cmdOutQueue, size_t(_cmdOutSubqueueLen) * _numAccs);
	if (_spawnOutQueue != nullptr)
		zero(_spawnOutQueue, _spawnOutQueueLen);
	if (_spawnInQueue != nullptr)
		zero(_spawnInQueue, _spawnInQueueLen);
	ringFullBarrier();
	ringStore32(_hwruntimeRst, 0);
	ringFullBarrier();
	usleep(1);
	ringStore32(_hwruntimeRst, 1);
	ringFullBarrier();

	_tasks = static_cast<task_t *>(fpgaHostAllocate(PoolEntries * sizeof(task_t)));
	if (_tasks == nullptr) {
		mirtuError("Cannot allocate memory for tasks");
		return fail(MIRTU_ENOMEM);
	}
	_cmdExecTaskBuff = static_cast<uint8_t *>(fpgaHostAllocate(PoolEntries * CommandSlice));
	if (_cmdExecTaskBuff == nullptr) {
		// The entries are not set up yet: teardown must not look at them.
		fpgaHostFree(_tasks);
		_tasks = nullptr;
		mirtuError("Cannot allocate memory for exec. tasks buffer");
		return fail(MIRTU_ENOMEM);
	}
	for (size_t i = 0; i < PoolEntries; ++i) {
		_tasks[i] = task_t{};
		_tasks[i].cmdHeader = reinterpret_cast<uint64_t *>(_cmdExecTaskBuff + i * CommandSlice);
		memset(_tasks[i].cmdHeader, 0, CommandSlice);
	}

	_ndevs = 1;
	fpgaHostFree(bitinfo);
	return MIRTU_SUCCESS;
}

mirtu_stat createTask(mirtu_task_id id, mirtu_acc_handle accel, mirtu_task_id parent, mirtu_comp_flags compute,
	bool periodic, unsigned numReps, unsigned period, mirtu_task_handle *handle)
{
	if (handle == nullptr || id == 0 || _tasks == nullptr)
		return MIRTU_EINVAL;
	acc_t *accelerator = nullptr;
	if (accel != nullptr && (accelerator = accelOf(accel)) == nullptr)
		return MIRTU_EINVAL;
	task_t *task = nullptr;
	for (size_t i = 0; i < PoolEntries && task == nullptr; ++i) {
		uint64_t expected = 0;
		// Relaxed look first: most entries of a busy pool are taken.
		// Acquire on success: pairs with the release store of the delete
		// that freed the entry, whose buffer this claimer now writes.
		if (__atomic_load_n(&_tasks[i].id, __ATOMIC_RELAXED) == 0
				&& __atomic_compare_exchange_n(&_tasks[i].id, &expected, 1, false, __ATOMIC_ACQUIRE,
					__ATOMIC_RELAXED))
			task = &_tasks[i];
	}
	if (task == nullptr)
		return MIRTU_ENOMEM;

	task->accel = accelerator;
	task->periTask = periodic;
	task->cmdExecArgs = task->cmdHeader + (periodic ? PeriodicHeaderWords : HeaderWords);
	// Bytes that the format leaves unwritten are zero, so that a reused
	// entry sends nothing of its last task.
	const uint64_t code = periodic ? HWQ_CMD_PERI_TASK : HWQ_CMD_EXEC_TASK;
	task->cmdHeader[0] = code | (uint64_t(static_cast<uint8_t>(compute)) << 32);
	task->cmdHeader[1] = reinterpret_cast<uintptr_t>(task);
	task->cmdHeader[2] = parent & 0xFFFFFFFFu;
	if (periodic)
		task->cmdHeader[3] = uint64_t(uint32_t(numReps)) | (uint64_t(uint32_t(period)) << 32);
	__atomic_store_n(&task->id, id, __ATOMIC_RELAXED);
	*handle = task;
	return MIRTU_SUCCESS;
}

bool extend(task_t *task)
{
	auto *buffer = static_cast<uint64_t *>(fpgaHostAllocate(ExtendedCommand));
	if (buffer == nullptr)
		return false;
	memcpy(buffer, task->cmdHeader, CommandSlice);
	task->cmdHeader = buffer;
	task->extSize = 1;
	task->cmdExecArgs = buffer + (task->periTask ? PeriodicHeaderWords : HeaderWords);
	return true;
}

void writeArg(task_t *task, uint32_t slot, mirtu_arg_id id, mirtu_arg_flags flags, mirtu_arg_val value)
{
	task->cmdExecArgs[2 * slot] = uint64_t(flags) | (uint64_t(id) << 32);
	task->cmdExecArgs[2 * slot + 1] = value;
}

mirtu_stat collect(acc_t *accel, mirtu_task_handle *handle, mirtu_task_id *id)
{
	const uint32_t queueLength = _cmdOutSubqueueLen;
	uint64_t *queue = _cmdOutQueue + size_t(accel->info.id) * queueLength;
	auto validByte = [&](uint32_t index) { return reinterpret_cast<uint8_t *>(&queue[index]) + HWQ_VALID_BYTE; };

	// Relaxed: a stale index only makes this first look answer wrong, and
	// the look is repeated under the lock.
	if (ringLoad8(validByte(__atomic_load_n(&accel->cmdOutIdx, __ATOMIC_RELAXED))) != HWQ_VALID_COMPLETE)
		return MIRTU_PENDING;
	// Acquire: pairs with the release store that frees the lock below.
	if (__atomic_exchange_n(&accel->cmdOutLock, 1, __ATOMIC_ACQUIRE) == 1)
		return MIRTU_PENDING;
	const uint32_t index = accel->cmdOutIdx;
	if (ringLoad8(validByte(index)) != HWQ_VALID_COMPLETE) {
		__atomic_store_n(&accel->cmdOutLock, 0, __ATOMIC_RELEASE);
		return MIRTU_PENDING;
	}
	uint64_t *word = &queue[(index + 1) % queueLength];
	const uint64_t taskID = ringLoad64(word);
	ringStore64(word, 0);
	ringStore8(validByte(index), HWQ_VALID_EMPTY);
	__atomic_store_n(&accel->cmdOutIdx, static_cast<uint16_t>((index + HWQ_CMD_OUT_WORDS) % queueLength),
		__ATOMIC_RELAXED);
	ringFullBarrier();
	__atomic_store_n(&accel->cmdOutLock, 0, __ATOMIC_RELEASE);

	task_t *task = entryOf(taskID);
	const uint64_t taskId = task == nullptr ? 0 : __atomic_load_n(&task->id, __ATOMIC_RELAXED);
	if (taskId == 0) {
		mirtuError("Accelerator %u reported the finished task %#llx, which is no task of the library",
			accel->info.id, static_cast<unsigned long long>(taskID));
		return MIRTU_ERROR;
	}
	task->cmdHeader[0] &= ~ValidMask;
	*handle = task;
	*id = taskId;
	return MIRTU_SUCCESS;
}

size_t alignUp(size_t bytes)
{
	constexpr size_t Alignment = alignof(uint64_t) > alignof(void *) ? alignof(uint64_t) : alignof(void *);
	return (bytes + Alignment - 1) / Alignment * Alignment;
}

//! The bytes of a new-task record with its lists behind it, in the order
//! the lists are laid out.
size_t newTaskBytes(size_t args, size_t deps, size_t copies)
{
	return alignUp(sizeof(mirtu_newtask)) + alignUp(args * sizeof(uint64_t)) + alignUp(deps * sizeof(mirtu_newtask_dep))
		+ copies * sizeof(mirtu_newtask_copy);
}

//! The ring index of a spawn ring's shared index, and the shared index that
//! moves it to next.
inline uint32_t ringIndexOf(uint64_t shared)
{
	return uint32_t(shared);
}

inline uint64_t ringIndexMovedTo(uint64_t shared, uint32_t next)
{
	return (((shared >> 32) + 1) << 32) | next;
}

/*
 * Takes the spawn-out entry at the shared index once its header is valid.
 * The record is sized before the entry is won, so that a failure leaves the
 * entry queued; the counts come from the header of an entry that only the
 * winner of the index may consume, so they still hold after the exchange
 * (whose count of moves fails it when the index went round meanwhile).
 */
mirtu_stat takeNewTask(mirtu_newtask **task)
{
	const uint32_t queueLength = _spawnOutQueueLen;
	uint64_t *queue = _spawnOutQueue;
	uint32_t index = 0;
	uint64_t header = 0;
	for (;;) {
		const uint64_t shared = __atomic_load_n(&_spawnOutQueueIdx, __ATOMIC_RELAXED);
		index = ringIndexOf(shared);
		header = ringLoad64(&queue[index]);
		if (hwqHeaderValid(header) != HWQ_VALID_COMPLETE)
			return MIRTU_PENDING;
		// A 64-bit load is two 32-bit ones on cores without single-copy
		// atomic doublewords (and under emulation): the valid byte can be
		// newer than the counts beside it.  The writer stores them before
		// the valid byte, so they are whole when read again after a barrier.
		ringFullBarrier();
		header = ringLoad64(&queue[index]);
		// Taken meanwhile by another thread: the exchange below would fail.
		if (hwqHeaderValid(header) != HWQ_VALID_COMPLETE)
			continue;
		const uint32_t length = hwqSpawnOutLength(header);
		// Its words would overlap one another, and the index would land
		// inside it: the hardware's entry cannot be right.
		if (length > queueLength) {
			mirtuError("A spawn-out entry of %u words cannot fit the spawn-out queue of %u words", length, queueLength);
			return MIRTU_ERROR;
		}
		const size_t args = uint8_t(header >> 8), deps = uint8_t(header >> 16), copies = uint8_t(header >> 24);
		void *block = realloc(*task, newTaskBytes(args, deps, copies));
		if (block == nullptr)
			return MIRTU_ENOMEM;
		*task = static_cast<mirtu_newtask *>(block);
		uint64_t expected = shared;
		if (__atomic_compare_exchange_n(&_spawnOutQueueIdx, &expected,
				ringIndexMovedTo(shared, (index + length) % queueLength), false, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
			break;
	}

	// The body was stored before the valid byte: read it after this barrier.
	ringFullBarrier();
	mirtu_newtask *record = *task;
	uint8_t *block = reinterpret_cast<uint8_t *>(record);
	record->numArgs = uint8_t(header >> 8);
	record->numDeps = uint8_t(header >> 16);
	record->numCopies = uint8_t(header >> 24);
	size_t offset = alignUp(sizeof(mirtu_newtask));
	record->args = reinterpret_cast<uint64_t *>(block + offset);
	offset += alignUp(record->numArgs * sizeof(uint64_t));
	record->deps = reinterpret_cast<mirtu_newtask_dep *>(block + offset);
	offset += alignUp(record->numDeps * sizeof(mirtu_newtask_dep));
	record->copies = reinterpret_cast<mirtu_newtask_copy *>(block + offset);

	uint32_t next = 1;
	auto take = [&]() {
		uint64_t *word = &queue[(index + next++) % queueLength];
		const uint64_t value = ringLoad64(word);
		ringStore64(word, 0);
		return value;
	};
	record->taskId = take();
	record->parentId = take();
	record->typeInfo = take();
	for (size_t i = 0; i < record->numDeps; ++i) {
		const uint64_t word = take();
		record->deps[i].address = word & ((uint64_t(1) << 56) - 1);
		record->deps[i].flags = uint8_t(word >> 56);
	}
	for (size_t i = 0; i < record->numCopies; ++i) {
		const uint64_t address = take(), description = take();
		record->copies[i].address = reinterpret_cast<void *>(uintptr_t(uint32_t(address)));
		record->copies[i].flags = uint8_t(description);
		record->copies[i].argIdx = uint8_t(description >> 8);
		record->copies[i].size = uint32_t(description >> 32);
	}
	for (size_t i = 0; i < record->numArgs; ++i)
		record->args[i] = take();
	// Every word is read and cleared before the entry goes back.
	ringFullBarrier();
	ringStore8(reinterpret_cast<uint8_t *>(&queue[index]) + HWQ_VALID_BYTE, HWQ_VALID_EMPTY);
	return MIRTU_SUCCESS;
}

mirtu_stat notifyFinished(mirtu_task_id parent, mirtu_task_id id)
{
	const uint32_t queueLength = _spawnInQueueLen;
	uint64_t *queue = _spawnInQueue;
	uint32_t index = 0;
	for (;;) {
		const uint64_t shared = __atomic_load_n(&_spawnInQueueIdx, __ATOMIC_RELAXED);
		index = ringIndexOf(shared);
		if (ringLoad8(reinterpret_cast<uint8_t *>(&queue[index]) + HWQ_VALID_BYTE) == HWQ_VALID_COMPLETE)
			return MIRTU_ENOENTRY;
		uint64_t expected = shared;
		if (__atomic_compare_exchange_n(&_spawnInQueueIdx, &expected,
				ringIndexMovedTo(shared, (index + HWQ_SPAWN_IN_WORDS) % queueLength), false, __ATOMIC_RELAXED,
				__ATOMIC_RELAXED))
			break;
	}
	// The hardware emptied the entry before this writes it again.
	ringFullBarrier();
	ringStore64(&queue[(index + 1) % queueLength], id);
	ringStore64(&queue[(index + 2) % queueLength], parent);
	ringFullBarrier();
	ringStore8(reinterpret_cast<uint8_t *>(&queue[index]) + HWQ_VALID_BYTE, HWQ_VALID_COMPLETE);
	return MIRTU_SUCCESS;
}

} // namespace

namespace mirtu {

mirtu_stat toMirtuStat(skarn_status status)
{
	switch (status) {
	case SKARN_SUCCESS:
		return MIRTU_SUCCESS;
	case SKARN_ENOMEM:
		return MIRTU_ENOMEM;
	case SKARN_ENOSYS:
		return MIRTU_ENOSYS;
	default:
		return MIRTU_ERROR;
	}
}

uint32_t commandInLockTurns(mirtu_acc_handle accel)
{
	acc_t *accelerator = accelOf(accel);
	return accelerator == nullptr ? 0 : __atomic_load_n(&accelerator->cmdInLock.current, __ATOMIC_RELAXED);
}

} // namespace mirtu

using mirtu::toMirtuStat;

extern "C" {

mirtu_stat mirtuInit(void)
{
	std::lock_guard<std::mutex> guard(_lifeLock);
	if (_init_cnt > 0) {
		++_init_cnt;
		return MIRTU_SUCCESS;
	}
	const mirtu_stat status = initialise();
	if (status == MIRTU_SUCCESS)
		_init_cnt = LifeTime;
	return status;
}

mirtu_stat mirtuFini(void)
{
	std::lock_guard<std::mutex> guard(_lifeLock);
	if (_init_cnt == 0) {
		mirtuError("mirtuFini called without a matching mirtuInit");
		return MIRTU_ERROR;
	}
	if (--_init_cnt > 0)
		return MIRTU_SUCCESS;
	const mirtu_stat instrumentation = mirtuFiniHWIns();
	const bool unmapFailed = teardown(false);
	const skarn_status skarn = skarnFini();
	if (skarn != SKARN_SUCCESS)
		return MIRTU_ERROR;
	if (unmapFailed)
		return MIRTU_EFILE;
	return instrumentation;
}

mirtu_stat mirtuGetPlatform(const char **name)
{
	if (name == nullptr)
		return MIRTU_EINVAL;
	*name = "zynq";
	return MIRTU_SUCCESS;
}

mirtu_stat mirtuGetBackend(const char **name)
{
	if (name == nullptr)
		return MIRTU_EINVAL;
	*name = "hwruntime";
	return MIRTU_SUCCESS;
}

mirtu_stat mirtuGetNumDevices(int *numDevices)
{
	if (numDevices == nullptr)
		return MIRTU_EINVAL;
	*numDevices = _ndevs;
	return MIRTU_SUCCESS;
}

mirtu_stat mirtuGetNumAccs(int devId, size_t *count)
{
	if (count == nullptr || devId < 0 || devId >= _ndevs)
		return MIRTU_EINVAL;
	*count = _numAccs;
	return MIRTU_SUCCESS;
}

mirtu_stat mirtuGetAccs(int devId, size_t maxCount, mirtu_acc_handle *array, size_t *count)
{
	if (array == nullptr || count == nullptr || devId < 0 || devId >= _ndevs)
		return MIRTU_EINVAL;
	const size_t n = maxCount < _numAccs ? maxCount : _numAccs;
	for (size_t i = 0; i < n; ++i)
		array[i] = &_accs[i];
	*count = n;
	return MIRTU_SUCCESS;
}

mirtu_stat mirtuGetAccInfo(mirtu_acc_handle accel, mirtu_acc_info *info)
{
	const acc_t *accelerator = accelOf(accel);
	if (info == nullptr || accelerator == nullptr)
		return MIRTU_EINVAL;
	*info = accelerator->info;
	return MIRTU_SUCCESS;
}

mirtu_stat mirtuGetAccCurrentTime(mirtu_acc_handle, uint64_t *timestamp)
{
	if (timestamp == nullptr)
		return MIRTU_EINVAL;
	return toMirtuStat(skarnGetDeviceTime(0, timestamp));
}

mirtu_stat mirtuCreateTask(mirtu_task_id id, mirtu_acc_handle accel, mirtu_task_id parent, mirtu_comp_flags compute,
	mirtu_task_handle *handle)
{
	return createTask(id, accel, parent, compute, false, 0, 0, handle);
}

mirtu_stat mirtuCreatePeriodicTask(mirtu_task_id id, mirtu_acc_handle accel, mirtu_task_id parent,
	mirtu_comp_flags compute, unsigned numReps, unsigned period, mirtu_task_handle *handle)
{
	return createTask(id, accel, parent, compute, true, numReps, period, handle);
}

mirtu_stat mirtuDeleteTask(mirtu_task_handle *handle)
{
	if (handle == nullptr)
		return MIRTU_EINVAL;
	task_t *task = liveEntry(*handle);
	if (task == nullptr)
		return MIRTU_EINVAL;
	*handle = nullptr;
	// Release: pairs with the acquire compare-and-swap of the next claimer.
	__atomic_store_n(&task->id, 0, __ATOMIC_RELEASE);
	return MIRTU_SUCCESS;
}

mirtu_stat mirtuAddArg(mirtu_arg_id id, mirtu_arg_flags flags, mirtu_arg_val value, mirtu_task_handle handle)
{
	task_t *task = liveEntry(handle);
	if (task == nullptr)
		return MIRTU_EINVAL;
	const uint32_t n = argCount(task);
	if (n >= HWQ_MAX_ARGS)
		return MIRTU_ENOSYS;
	if (n == InPlaceArgs && !task->extSize && !extend(task))
		return MIRTU_ENOMEM;
	writeArg(task, n, id, flags, value);
	setArgCount(task, n + 1);
	return MIRTU_SUCCESS;
}

mirtu_stat mirtuAddArgs(size_t num, mirtu_arg_flags flags, const mirtu_arg_val *values, mirtu_task_handle handle)
{
	task_t *task = liveEntry(handle);
	if (task == nullptr || (num > 0 && values == nullptr))
		return MIRTU_EINVAL;
	const uint32_t n = argCount(task);
	if (HWQ_MAX_ARGS - n < num)
		return MIRTU_ENOSYS;
	if (n <= InPlaceArgs && n + num > InPlaceArgs && !task->extSize && !extend(task))
		return MIRTU_ENOMEM;
	for (size_t i = 0; i < num; ++i)
		writeArg(task, static_cast<uint32_t>(n + i), static_cast<mirtu_arg_id>(n + i), flags, values[i]);
	setArgCount(task, static_cast<uint32_t>(n + num));
	return MIRTU_SUCCESS;
}

mirtu_stat mirtuSubmitTask(mirtu_task_handle handle)
{
	task_t *task = liveEntry(handle);
	if (task == nullptr || task->accel == nullptr)
		return MIRTU_EINVAL;
	task->cmdHeader[0] = (task->cmdHeader[0] & ~ValidMask) | (uint64_t(HWQ_VALID_COMPLETE) << 56);
	const uint32_t length = (task->periTask ? PeriodicHeaderWords : HeaderWords) + 2 * argCount(task);
	return writeCommand(task->accel, task->cmdHeader, length);
}

mirtu_stat mirtuTryGetFinishedTaskAccel(mirtu_acc_handle accel, mirtu_task_handle *handle, mirtu_task_id *id)
{
	acc_t *accelerator = accelOf(accel);
	if (accelerator == nullptr || handle == nullptr || id == nullptr)
		return MIRTU_EINVAL;
	return collect(accelerator, handle, id);
}

mirtu_stat mirtuTryGetFinishedTaskDev(int devId, mirtu_task_handle *handle, mirtu_task_id *id)
{
	if (handle == nullptr || id == nullptr || devId < 0 || devId >= _ndevs)
		return MIRTU_EINVAL;
	for (size_t i = 0; i < _numAccs; ++i) {
		const mirtu_stat status = collect(&_accs[i], handle, id);
		if (status != MIRTU_PENDING)
			return status;
	}
	return MIRTU_PENDING;
}

mirtu_stat mirtuTryGetFinishedTask(mirtu_task_handle *handle, mirtu_task_id *id)
{
	if (handle == nullptr || id == nullptr)
		return MIRTU_EINVAL;
	for (int dev = 0; dev < _ndevs; ++dev) {
		const mirtu_stat status = mirtuTryGetFinishedTaskDev(dev, handle, id);
		if (status != MIRTU_PENDING)
			return status;
	}
	return MIRTU_PENDING;
}

mirtu_stat mirtuTryGetNewTask(mirtu_newtask **task)
{
	if (task == nullptr)
		return MIRTU_EINVAL;
	if (_spawnOutQueue == nullptr)
		return MIRTU_PENDING;
	return takeNewTask(task);
}

mirtu_stat mirtuNotifyFinishedTask(mirtu_task_id parent, mirtu_task_id id)
{
	if (_spawnInQueue == nullptr) {
		mirtuError("The bitstream has no spawn queues");
		return MIRTU_ERROR;
	}
	return notifyFinished(parent, id);
}

mirtu_stat mirtuInitHWIns(size_t nEvents)
{
	if (nEvents < 2 || nEvents > UINT32_MAX)
		return MIRTU_EINVAL;
	if (!_instrAvail || _numAccs == 0)
		return MIRTU_ENOAV;
	if (_instrBuffHandle != nullptr)
		return MIRTU_ERROR;
	if (skarnInitHWInstrumentation() != SKARN_SUCCESS)
		return MIRTU_ENOAV;
	auto fail = [](mirtu_stat status) {
		if (_instrBuffHandle != nullptr)
			skarnFree(_instrBuffHandle);
		clearInstrumentation();
		// The counter device opened above would outlive the library.
		skarnFiniHWInstrumentation();
		return status;
	};
	if (nEvents > SIZE_MAX / sizeof(mirtu_ins_event) / _numAccs)
		return fail(MIRTU_ENOMEM);
	const size_t bytes = nEvents * _numAccs * sizeof(mirtu_ins_event);
	_numInstrEvents = nEvents;
	if (skarnAllocateHost(0, &_instrBuff, &_instrBuffHandle, bytes) != SKARN_SUCCESS) {
		_instrBuffHandle = nullptr;
		return fail(MIRTU_ENOMEM);
	}
	if (skarnGetDeviceAddress(_instrBuffHandle, &_instrBuffPhy) != SKARN_SUCCESS)
		return fail(MIRTU_ERROR);
	for (size_t i = 0; i < nEvents * _numAccs; ++i) {
		const uint32_t empty = MIRTU_EVENT_TYPE_INVALID;
		skarnMemcpy(const_cast<uint32_t *>(&empty), _instrBuffHandle, sizeof(empty),
			i * sizeof(mirtu_ins_event) + offsetof(mirtu_ins_event, eventType), SKARN_TO_DEVICE);
	}
	for (size_t a = 0; a < _numAccs; ++a) {
		const uint64_t command[2] = {
			HWQ_CMD_SETUP_HW_INS | (uint64_t(uint32_t(nEvents)) << 8) | (uint64_t(HWQ_VALID_COMPLETE) << 56),
			uint64_t(_instrBuffPhy) + a * nEvents * sizeof(mirtu_ins_event),
		};
		const mirtu_stat status = writeCommand(&_accs[a], command, 2);
		if (status != MIRTU_SUCCESS)
			return fail(status);
		_accs[a].instrIdx = 0;
		_accs[a].instrLock = 0;
	}
	return MIRTU_SUCCESS;
}

mirtu_stat mirtuFiniHWIns(void)
{
	if (_instrBuffHandle == nullptr)
		return MIRTU_SUCCESS;
	const skarn_status freed = skarnFree(_instrBuffHandle);
	clearInstrumentation();
	const skarn_status closed = skarnFiniHWInstrumentation();
	return (freed == SKARN_SUCCESS && closed == SKARN_SUCCESS) ? MIRTU_SUCCESS : MIRTU_ERROR;
}

mirtu_stat mirtuGetInstrumentData(mirtu_acc_handle accel, mirtu_ins_event *events, size_t maxCount)
{
	acc_t *accelerator = accelOf(accel);
	if (events == nullptr || maxCount == 0 || accelerator == nullptr)
		return MIRTU_EINVAL;
	if (_instrBuffHandle == nullptr)
		return MIRTU_ENOAV;
	const size_t ring = _numInstrEvents, index = accelerator->instrIdx;
	const size_t count = maxCount < ring - index ? maxCount : ring - index;
	const size_t first = (accelerator->info.id * ring + index) * sizeof(mirtu_ins_event);
	skarnMemcpy(events, _instrBuffHandle, count * sizeof(mirtu_ins_event), first, SKARN_FROM_DEVICE);
	size_t valid = 0;
	while (valid < count && events[valid].eventType != MIRTU_EVENT_TYPE_INVALID)
		++valid;
	// The accelerator writes a record's type last: the fields of a record
	// whose type was just seen are read again after the barrier, so that
	// none of them is older than the type.
	if (valid > 0) {
		ringFullBarrier();
		skarnMemcpy(events, _instrBuffHandle, valid * sizeof(mirtu_ins_event), first, SKARN_FROM_DEVICE);
	}
	for (size_t i = 0; i < valid; ++i) {
		uint32_t empty = MIRTU_EVENT_TYPE_INVALID;
		skarnMemcpy(&empty, _instrBuffHandle, sizeof(empty),
			first + i * sizeof(mirtu_ins_event) + offsetof(mirtu_ins_event, eventType), SKARN_TO_DEVICE);
	}
	accelerator->instrIdx = static_cast<uint16_t>((index + valid) % ring);
	if (valid < maxCount)
		events[valid].eventType = MIRTU_EVENT_TYPE_INVALID;
	return MIRTU_SUCCESS;
}

mirtu_stat mirtuGetMemorySize(int, uint32_t *size)
{
	if (size != nullptr)
		*size = 0;
	return MIRTU_SUCCESS;
}

mirtu_stat mirtuMalloc(int, size_t len, mirtu_mem_handle *handle)
{
	if (handle == nullptr)
		return MIRTU_EINVAL;
	return toMirtuStat(skarnAllocate(0, handle, len));
}

mirtu_stat mirtuFree(mirtu_mem_handle handle)
{
	return toMirtuStat(skarnFree(handle));
}

mirtu_stat mirtuGetAccAddress(mirtu_mem_handle handle, uint64_t *addr)
{
	if (addr == nullptr)
		return MIRTU_EINVAL;
	unsigned long address = 0;
	const skarn_status status = skarnGetDeviceAddress(handle, &address);
	if (status == SKARN_SUCCESS)
		*addr = static_cast<uint32_t>(address);
	return toMirtuStat(status);
}

mirtu_stat mirtuMemcpy(mirtu_mem_handle handle, size_t offset, size_t len, void *usr, mirtu_memcpy_kind kind)
{
	return toMirtuStat(
		skarnMemcpy(usr, handle, len, offset, kind == MIRTU_ACC_TO_HOST ? SKARN_FROM_DEVICE : SKARN_TO_DEVICE));
}

mirtu_stat mirtuMemcpyAsync(mirtu_mem_handle handle, size_t offset, size_t len, void *usr, mirtu_memcpy_kind kind,
	mirtu_memcpy_handle *cpyHandle)
{
	if (handle == nullptr)
		return MIRTU_EINVAL;
	skarn_transfer_handle transfer = 0;
	const skarn_status status = skarnMemcpyAsync(usr, handle, len, offset,
		kind == MIRTU_ACC_TO_HOST ? SKARN_FROM_DEVICE : SKARN_TO_DEVICE, &transfer);
	if (cpyHandle != nullptr)
		*cpyHandle = transfer;
	return toMirtuStat(status);
}

mirtu_stat mirtuTestCopy(mirtu_memcpy_handle *cpyHandle)
{
	if (cpyHandle == nullptr)
		return MIRTU_EINVAL;
	skarn_transfer_handle transfer = *cpyHandle;
	return toMirtuStat(skarnTestTransfer(&transfer));
}

mirtu_stat mirtuSyncCopy(mirtu_memcpy_handle *cpyHandle)
{
	if (cpyHandle == nullptr)
		return MIRTU_EINVAL;
	skarn_transfer_handle transfer = *cpyHandle;
	return toMirtuStat(skarnWaitTransfer(&transfer));
}

} // extern "C"
