/*
 * Answers device calls inside the process. A call finds its device file by path or its open file
 * by descriptor, asks faultFor whether a planned fault ends it there, and otherwise goes to the
 * device's handler, whose negative errno failWith turns into errno and a failure result. One mutex
 * guards the tables and the fault plan, and it is let go before a handler runs, so the shared
 * pointers copied out under it keep the objects alive meanwhile. An open file counts its
 * descriptor and its mappings, and whichever goes last brings on the device's release.
 */
#include "SimulatedBoard.hpp"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace simboard {

namespace {

// Serves both lookups below, which keeps them each other's inverse. An operation without a row
// here prints as "?" and cannot be named in text.
const struct {
	Operation _operation;
	const char *_name;
} operationNames[] = {
	{Operation::Open, "open"},
	{Operation::Close, "close"},
	{Operation::Read, "read"},
	{Operation::Ioctl, "ioctl"},
	{Operation::Mmap, "mmap"},
	{Operation::Munmap, "munmap"},
	{Operation::Allocate, "allocate"},
};

// Rounds up to whole pages: with pages of 4096 bytes, 1 gives 4096, 4096 stays and 4097 gives
// 8192. pageRounded(1) is thus the page size itself.
size_t pageRounded(size_t length)
{
	const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
	return (length + page - 1) / page * page;
}

// The result type follows the second argument, so callers whose failure value is not a plain int
// cast it, as read does with ssize_t(-1).
template <typename Result>
Result failWith(int error, Result result)
{
	errno = error;
	return result;
}

} // namespace

const char *operationName(Operation operation)
{
	for (const auto &entry : operationNames) {
		if (entry._operation == operation)
			return entry._name;
	}
	return "?";
}

bool operationFromName(const std::string &name, Operation &operation)
{
	for (const auto &entry : operationNames) {
		if (name == entry._name) {
			operation = entry._operation;
			return true;
		}
	}
	return false;
}

Board &Board::get()
{
	// Never destroyed: static destructors of the program may still close
	// descriptors or free tables through it.
	static Board *board = new Board();
	return *board;
}

// Devices that go are destroyed after the lock is released: the last
// device of a simulated FPGA takes its driver's remove along, which detaches
// files again.
void Board::attach(const std::string &path, std::shared_ptr<Device> device)
{
	std::lock_guard<std::mutex> guard(_lock);
	// The swap leaves the replaced device in the parameter, which outlives the guard, so its
	// destructor runs with the mutex free.
	std::swap(_devices[path], device);
}

void Board::detach(const std::string &path)
{
	// Declared before the guard and so destroyed after it: the device's destructor may call detach
	// again without a deadlock.
	std::shared_ptr<Device> gone;
	std::lock_guard<std::mutex> guard(_lock);
	auto found = _devices.find(path);
	if (found != _devices.end()) {
		gone = std::move(found->second);
		_devices.erase(found);
	}
}

// The comparison spares a newer device that has since been attached at the same path.
void Board::detachIf(const std::string &path, const Device *device)
{
	std::shared_ptr<Device> gone;
	std::lock_guard<std::mutex> guard(_lock);
	auto found = _devices.find(path);
	if (found != _devices.end() && found->second.get() == device) {
		gone = std::move(found->second);
		_devices.erase(found);
	}
}

void Board::reset()
{
	// Outlives the guard, as in detach. Descriptors, mappings and allocations stay in their
	// tables, so the counts still show what was left behind.
	std::map<std::string, std::shared_ptr<Device>> gone;
	std::lock_guard<std::mutex> guard(_lock);
	std::swap(gone, _devices);
	_faults.clear();
}

void Board::plan(const Fault &fault)
{
	std::lock_guard<std::mutex> guard(_lock);
	// The countdown starts at the call number, which must be at least 1 because faultFor
	// decrements before it compares with 0.
	_faults.push_back(PlannedFault{fault, fault._call});
}

void Board::clearFaults()
{
	std::lock_guard<std::mutex> guard(_lock);
	_faults.clear();
}

size_t Board::pendingFaults() const
{
	std::lock_guard<std::mutex> guard(_lock);
	return _faults.size();
}

size_t Board::openDescriptors() const
{
	std::lock_guard<std::mutex> guard(_lock);
	return _descriptors.size();
}

size_t Board::liveMappings() const
{
	std::lock_guard<std::mutex> guard(_lock);
	return _mappings.size();
}

size_t Board::liveAllocations() const
{
	std::lock_guard<std::mutex> guard(_lock);
	return _allocations.size();
}

// Asking uses up a count, so a device call must ask just once. A fault planned for call 3 goes
// from 3 to 2 to 1 on two matching calls, then reaches 0, gives its error and leaves the plan.
int Board::faultFor(Operation operation, const std::string &path)
{
	int error = 0;
	for (auto fault = _faults.begin(); fault != _faults.end();) {
		if (fault->_fault._operation != operation || (!fault->_fault._path.empty() && fault->_fault._path != path)) {
			++fault;
			continue;
		}
		// Every matching fault counts the call, even when an earlier one
		// already makes it fail.
		if (--fault->_left == 0) {
			// When several faults come due on the same call, the one planned first gives the
			// error, and the others are spent with it.
			if (error == 0)
				error = fault->_fault._error;
			fault = _faults.erase(fault);
		} else {
			++fault;
		}
	}
	return error;
}

// Needs the lock held. The returned pointer keeps the file object alive after the lock is
// released, even if another thread closes the descriptor.
std::shared_ptr<OpenFile> Board::fileOf(int fd)
{
	auto found = _descriptors.find(fd);
	return (found == _descriptors.end()) ? nullptr : found->second;
}

// The count drops under the lock, so just one thread sees it reach 0, but release runs outside it
// and may use the board.
void Board::unreference(const std::shared_ptr<OpenFile> &file)
{
	bool last;
	{
		std::lock_guard<std::mutex> guard(_lock);
		last = (--file->_references == 0);
	}
	if (last)
		file->device().release(*file);
}

int Board::open(const char *path, int flags, mode_t)
{
	std::shared_ptr<Device> device;
	{
		std::lock_guard<std::mutex> guard(_lock);
		// Asked before the lookup, so a fault also counts and fails opens of a path that has no
		// device.
		if (int error = faultFor(Operation::Open, path))
			return failWith(error, -1);
		auto found = _devices.find(path);
		if (found == _devices.end())
			return failWith(ENOENT, -1);
		device = found->second;
	}
	auto file = std::make_shared<OpenFile>(path, flags, device);
	// A refused open never gets a descriptor, and the device sees no release for it.
	int result = device->open(*file);
	if (result < 0)
		return failWith(-result, -1);

	std::lock_guard<std::mutex> guard(_lock);
	const int fd = _nextDescriptor++;
	_descriptors.emplace(fd, std::move(file));
	return fd;
}

int Board::close(int fd)
{
	std::shared_ptr<OpenFile> file;
	int error;
	{
		std::lock_guard<std::mutex> guard(_lock);
		file = fileOf(fd);
		if (file == nullptr)
			return failWith(EBADF, -1);
		// As close(2) does, the descriptor is gone even when the call fails.
		error = faultFor(Operation::Close, file->path());
		_descriptors.erase(fd);
	}
	unreference(file);
	// errno is set after unreference, because a release handler may change it.
	return (error != 0) ? failWith(error, -1) : 0;
}

ssize_t Board::read(int fd, void *buffer, size_t count)
{
	std::shared_ptr<OpenFile> file;
	{
		std::lock_guard<std::mutex> guard(_lock);
		file = fileOf(fd);
		if (file == nullptr)
			return failWith(EBADF, ssize_t(-1));
		// A descriptor that is stale or write-only fails before the plan is asked, so such a read
		// uses up no fault.
		if ((file->flags() & O_ACCMODE) == O_WRONLY)
			return failWith(EBADF, ssize_t(-1));
		if (int error = faultFor(Operation::Read, file->path()))
			return failWith(error, ssize_t(-1));
	}
	std::lock_guard<std::mutex> position(file->_positionLock);
	ssize_t result = file->device().read(*file, buffer, count);
	return (result < 0) ? failWith(static_cast<int>(-result), ssize_t(-1)) : result;
}

int Board::ioctl(int fd, unsigned long request, void *argument)
{
	std::shared_ptr<OpenFile> file;
	{
		std::lock_guard<std::mutex> guard(_lock);
		file = fileOf(fd);
		if (file == nullptr)
			return failWith(EBADF, -1);
		if (int error = faultFor(Operation::Ioctl, file->path()))
			return failWith(error, -1);
	}
	long result = file->device().ioctl(*file, request, argument);
	return (result < 0) ? failWith(static_cast<int>(-result), -1) : static_cast<int>(result);
}

void *Board::mmap(void *, size_t length, int protection, int flags, int fd, off_t offset)
{
	std::shared_ptr<OpenFile> file;
	{
		std::lock_guard<std::mutex> guard(_lock);
		file = fileOf(fd);
		if (file == nullptr)
			return failWith(EBADF, MAP_FAILED);
		if (int error = faultFor(Operation::Mmap, file->path()))
			return failWith(error, MAP_FAILED);
		// The address hint is ignored: a fixed mapping would need the
		// caller's own address space, which no device code asks for.
		const int sharing = flags & (MAP_SHARED | MAP_PRIVATE);
		if (length == 0 || (flags & MAP_FIXED) != 0 || (sharing != MAP_SHARED && sharing != MAP_PRIVATE))
			return failWith(EINVAL, MAP_FAILED);
		// The kernel's rules for a file mapping.
		const int access = file->flags() & O_ACCMODE;
		if (access == O_WRONLY || (sharing == MAP_SHARED && (protection & PROT_WRITE) != 0 && access != O_RDWR))
			return failWith(EACCES, MAP_FAILED);
		// Taken before the lock is released, so that a close in another thread cannot release the
		// file while the handler runs.
		++file->_references;
	}

	Mapping mapping{length, protection, flags, offset, nullptr, 0, nullptr};
	int result = file->device().mmap(*file, mapping);
	// Whole pages must fit: with 4096-byte pages and 8192 bytes of memory, a length of 100 needs
	// 4096 and passes, while 8193 needs 12288 and fails with EINVAL.
	if (result >= 0 && (mapping._memory == nullptr || mapping._memoryOffset % pageRounded(1) != 0
			|| mapping._memoryOffset + pageRounded(length) > mapping._memory->size())) {
		fprintf(stderr, "simulated board: the mmap handler of %s gave no memory of %zu bytes\n", file->path().c_str(),
			length);
		result = -EINVAL;
	}
	if (result >= 0) {
		mapping._address = ::mmap(nullptr, length, protection, flags & (MAP_SHARED | MAP_PRIVATE),
			mapping._memory->fd(), static_cast<off_t>(mapping._memoryOffset));
		if (mapping._address == MAP_FAILED) {
			// errno is saved first, since the unmapped handler, called to undo the device's
			// successful mmap, may change it.
			result = -errno;
			file->device().unmapped(*file, mapping);
		}
	}
	if (result < 0) {
		unreference(file);
		return failWith(-result, MAP_FAILED);
	}

	std::lock_guard<std::mutex> guard(_lock);
	void *address = mapping._address;
	_mappings.emplace(address, LiveMapping{std::move(mapping), file});
	return address;
}

int Board::munmap(void *address, size_t length)
{
	LiveMapping live;
	{
		std::lock_guard<std::mutex> guard(_lock);
		auto found = _mappings.find(address);
		if (found == _mappings.end())
			return failWith(EINVAL, -1);
		// Unlike a failed close, a failed munmap leaves its entry in place, and the caller can try
		// again.
		if (int error = faultFor(Operation::Munmap, found->second._file->path()))
			return failWith(error, -1);
		// Only whole mappings: device memory is handed out and taken back
		// as one piece.
		if (pageRounded(length) != pageRounded(found->second._mapping._length))
			return failWith(EINVAL, -1);
		live = std::move(found->second);
		// The entry must go before the real munmap: after that the system may give the same
		// address to another thread's mmap, whose emplace would not replace an old entry.
		_mappings.erase(found);
	}
	::munmap(address, live._mapping._length);
	// The device hears of the mapping's end before the file's possible release, so its per-open
	// state is still there.
	live._file->device().unmapped(*live._file, live._mapping);
	unreference(live._file);
	return 0;
}

void *Board::allocate(size_t size)
{
	std::lock_guard<std::mutex> guard(_lock);
	// The empty path matches only faults without a file, so a fault that names one never hits an
	// allocation.
	if (int error = faultFor(Operation::Allocate, std::string()))
		return failWith(error, static_cast<void *>(nullptr));
	void *pointer = malloc(size);
	if (pointer != nullptr)
		_allocations.insert(pointer);
	return pointer;
}

void Board::free(void *pointer)
{
	if (pointer == nullptr)
		return;
	std::lock_guard<std::mutex> guard(_lock);
	// Erasing doubles as the check: a second free of the same pointer ends here as well as a
	// foreign one.
	if (_allocations.erase(pointer) == 0) {
		fprintf(stderr, "simulated board: %p was not allocated through the device-call layer\n", pointer);
		abort();
	}
	::free(pointer);
}

} // namespace simboard
