#ifndef KORDO_ACCELERATOR_STREAM_POOL_HPP
#define KORDO_ACCELERATOR_STREAM_POOL_HPP

#include <cassert>
#include <cstddef>
#include <vector>

#include "AcceleratorStream.hpp"
#include "StreamQueue.hpp"

//! The fixed set of streams of one accelerator.  Belongs to the accelerator's
//! service thread alone (no locking): it takes free streams for the tasks it
//! runs, services every stream each pass and gets a stream back when the
//! task's finish step, run from that stream's pass, releases it.
class AcceleratorStreamPool {
	//! Sized at construction and never resized: the free queue and the tasks
	//! hold pointers into it.
	std::vector<AcceleratorStream> _streams;
	StreamQueue<AcceleratorStream *> _streams_avail;

public:
	//! count streams, each with activate as its context callback, all free.
	AcceleratorStreamPool(size_t count, AcceleratorStream::context_t activate) :
		_streams(count),
		_streams_avail()
	{
		for (AcceleratorStream &stream : _streams) {
			stream.addContext(activate);
			_streams_avail.push_back(&stream);
		}
	}

	AcceleratorStreamPool(const AcceleratorStreamPool &) = delete;
	AcceleratorStreamPool &operator=(const AcceleratorStreamPool &) = delete;

	inline bool streamAvailable() const
	{
		return !_streams_avail.empty();
	}

	//! Whether any stream is taken.
	inline bool ongoingStreams() const
	{
		return _streams.size() != _streams_avail.size();
	}

	//! One service pass over every stream, taken or free, in order.
	inline void processStreams()
	{
		for (AcceleratorStream &stream : _streams)
			stream.streamServiceLoop();
	}

	//! A free stream; one must be available.
	inline AcceleratorStream *getStream()
	{
		assert(streamAvailable());
		AcceleratorStream *stream = _streams_avail.front();
		_streams_avail.pop_front();
		return stream;
	}

	inline void releaseStream(AcceleratorStream *stream)
	{
		assert(stream != nullptr);
		assert(_streams_avail.size() < _streams.size());
		_streams_avail.push_back(stream);
	}

	inline size_t size() const
	{
		return _streams.size();
	}
};

#endif // KORDO_ACCELERATOR_STREAM_POOL_HPP
