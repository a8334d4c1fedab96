#ifndef KORDO_BUFFER_MANAGER_HPP
#define KORDO_BUFFER_MANAGER_HPP

#include <cstddef>
#include <cstdint>

//! A bump allocator over a buffer that the caller owns.  Not thread-safe.
class BufferManager {
	char *_baseAddress;
	size_t _index;
	size_t _size;

public:
	BufferManager() : _baseAddress(nullptr), _index(0), _size(0)
	{
	}

	BufferManager(void *address, size_t size)
	{
		init(address, size);
	}

	void init(void *address, size_t size)
	{
		_baseAddress = (char *) address;
		_index = 0;
		_size = size;
	}

	//! Null once a request goes past the end; the buffer then stays used
	//! up until reset.
	void *allocate(size_t size)
	{
		const size_t start = _index;
		if (start > _size || size > _size - start) {
			_index = (size > SIZE_MAX - start) ? SIZE_MAX : start + size;
			return nullptr;
		}
		_index = start + size;
		return _baseAddress + start;
	}

	void reset()
	{
		_index = 0;
	}

	void *getBaseAddress() const
	{
		return _baseAddress;
	}
};

#endif // KORDO_BUFFER_MANAGER_HPP
