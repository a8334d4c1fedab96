#ifndef KORDO_TESTS_FPGA_SIMULATED_BOARD_HPP
#define KORDO_TESTS_FPGA_SIMULATED_BOARD_HPP

// The simulated FPGA board: the in-process model that answers the device
// calls of fpga/common/device-calls.h in test builds (DeviceCalls.cpp).
//
// - Device files by path, each a Device whose handlers answer as a driver's
//   file operations do (a result, or a negative errno).  A path without a
//   device answers ENOENT, like a machine without the board; nothing ever
//   reaches the real file system.
// - Descriptors from FirstDescriptor on, far above any the process has, and
//   never reused, so that a stale descriptor answers EBADF.
// - Errors through errno and a result of -1 (MAP_FAILED, a null pointer), as
//   the system calls give them.
// - Counts of open descriptors, live mappings and live allocations, so that
//   a test can show that a failure left nothing behind.
// - A fault plan: each fault makes the n-th matching call from when it was
//   planned fail with its error, before any handler runs.
//
// As in the kernel, an open file is released (its device's release handler
// runs) when its descriptor is closed and its last mapping is gone.
//
// Thread-safe: the tables are guarded by one mutex, which no handler runs
// under, nor the destruction of a device; reads of one open file are
// serialised, as the kernel's file position lock does.
//
// The driver's device files are attached by SimulatedFpga (SimulatedFpga.hpp):
// the varda_fpga driver's own core answers them.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

#include "SimulatedMemory.hpp"

namespace simboard {

class Device;

enum class Operation { Open, Close, Read, Ioctl, Mmap, Munmap, Allocate };

//! "open", "close", "read", "ioctl", "mmap", "munmap", "allocate".
const char *operationName(Operation operation);
//! False for a name that is none of those.
bool operationFromName(const std::string &name, Operation &operation);

struct Fault {
	Operation _operation;
	//! The device file whose calls count (a call on a descriptor or a
	//! mapping counts for the file it was opened from); empty: every call.
	//! Allocations have no file: their faults leave it empty.
	std::string _path;
	//! The matching call that fails: 1 is the next one.
	unsigned _call;
	int _error;
};

//! One open of a device file, shared by its descriptor and its mappings.
class OpenFile {
	friend class Board;

	const std::string _path;
	const int _flags;
	const std::shared_ptr<Device> _device;
	//! The descriptor and each mapping; guarded by the board's mutex.
	unsigned _references = 1;

public:
	OpenFile(std::string path, int flags, std::shared_ptr<Device> device) :
		_path(std::move(path)), _flags(flags), _device(std::move(device))
	{
	}

	const std::string &path() const { return _path; }
	//! The flags of the open, O_ACCMODE part included.
	int flags() const { return _flags; }
	Device &device() const { return *_device; }

	//! The file position; read handlers move it.  Guarded by positionLock,
	//! which the board holds around every read.
	off_t _position = 0;
	std::mutex _positionLock;
	//! What the device keeps for this open (a driver's private_data); its
	//! handlers set and read it.
	std::shared_ptr<void> _private;
};

//! One mapping, as the device's mmap handler sees and completes it.
struct Mapping {
	size_t _length;
	int _protection;
	int _flags;
	off_t _offset;
	//! Set by the handler: the memory the mapping shows, from this offset on
	//! (a multiple of the page size).
	std::shared_ptr<SimulatedMemory> _memory;
	size_t _memoryOffset = 0;
	//! Set by the board: where the caller sees it.
	void *_address = nullptr;
	//! Set by the handler: what it wants to see again when the mapping goes.
	void *_driverData = nullptr;
};

//! A device file's handlers.  Each answers a result of 0 or more, or a
//! negative errno; the defaults are those of a file without the operation.
class Device {
public:
	virtual ~Device() = default;
	virtual int open(OpenFile &) { return 0; }
	//! The last reference to the open file is gone.
	virtual void release(OpenFile &) {}
	virtual ssize_t read(OpenFile &, void *, size_t) { return -EINVAL; }
	virtual long ioctl(OpenFile &, unsigned long, void *) { return -ENOTTY; }
	virtual int mmap(OpenFile &, Mapping &) { return -ENODEV; }
	//! The mapping is gone (a vm close).
	virtual void unmapped(OpenFile &, const Mapping &) {}
};

class Board {
	mutable std::mutex _lock;
	std::map<std::string, std::shared_ptr<Device>> _devices;
	std::map<int, std::shared_ptr<OpenFile>> _descriptors;
	struct LiveMapping {
		Mapping _mapping;
		std::shared_ptr<OpenFile> _file;
	};
	std::map<void *, LiveMapping> _mappings;
	std::set<void *> _allocations;
	struct PlannedFault {
		Fault _fault;
		unsigned _left;
	};
	std::vector<PlannedFault> _faults;
	int _nextDescriptor = FirstDescriptor;

	Board() = default;

	//! The error of a planned fault that this call meets, or 0.  Called
	//! with the lock held.
	int faultFor(Operation operation, const std::string &path);
	std::shared_ptr<OpenFile> fileOf(int fd);
	//! Drops one reference to the file, releasing it on the last one.
	void unreference(const std::shared_ptr<OpenFile> &file);

public:
	static constexpr int FirstDescriptor = 1 << 30;

	//! The process's board.
	static Board &get();

	//! Adds, or replaces, the device file at path.
	void attach(const std::string &path, std::shared_ptr<Device> device);
	void detach(const std::string &path);
	//! Detaches the device file at path only when it is that device.
	void detachIf(const std::string &path, const Device *device);
	//! Forgets every device file and fault; descriptors and mappings already
	//! made keep their devices until they are closed.
	void reset();

	void plan(const Fault &fault);
	void clearFaults();
	//! Faults planned and not yet met.
	size_t pendingFaults() const;

	size_t openDescriptors() const;
	size_t liveMappings() const;
	size_t liveAllocations() const;

	// The device calls, with the system calls' results.
	int open(const char *path, int flags, mode_t mode);
	int close(int fd);
	ssize_t read(int fd, void *buffer, size_t count);
	int ioctl(int fd, unsigned long request, void *argument);
	void *mmap(void *address, size_t length, int protection, int flags, int fd, off_t offset);
	int munmap(void *address, size_t length);
	void *allocate(size_t size);
	void free(void *pointer);
};

//! Makes the board empty again when a test begins and ends, and tells
//! whether the test left anything open, mapped or allocated (counted from
//! what earlier tests left, so that one leak does not fail every test after
//! it).
class BoardGuard {
	size_t _descriptors, _mappings, _allocations;

public:
	BoardGuard()
	{
		Board &board = Board::get();
		board.reset();
		_descriptors = board.openDescriptors();
		_mappings = board.liveMappings();
		_allocations = board.liveAllocations();
	}
	~BoardGuard() { Board::get().reset(); }
	BoardGuard(const BoardGuard &) = delete;
	BoardGuard &operator=(const BoardGuard &) = delete;

	bool nothingLeft() const
	{
		const Board &board = Board::get();
		return board.openDescriptors() == _descriptors && board.liveMappings() == _mappings
			&& board.liveAllocations() == _allocations;
	}
};

} // namespace simboard

#endif // KORDO_TESTS_FPGA_SIMULATED_BOARD_HPP
