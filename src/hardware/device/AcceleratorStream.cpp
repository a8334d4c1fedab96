#include <cassert>
#include <utility>

#include "AcceleratorStream.hpp"

AcceleratorStream::AcceleratorStream() :
	_queuedStreamExecutors(),
	_queuedEventFinalization(),
	_currentStreamExecutorFinished(),
	_ongoingExecutor(false),
	_activateContext([]() {})
{
}

AcceleratorStream::~AcceleratorStream()
{
}

void AcceleratorStream::startOperation(QueuedOperation &operation)
{
	assert(!_ongoingExecutor);
	// Busy before the executor runs: an operation it adds to this stream
	// waits behind it.
	_ongoingExecutor = true;
	if (operation._executor)
		_currentStreamExecutorFinished = operation._executor();
	else
		_currentStreamExecutorFinished = std::move(operation._predicate);
	assert(_currentStreamExecutorFinished);
	_activateContext();
}

void AcceleratorStream::addQueuedOperation(QueuedOperation operation)
{
	if (_ongoingExecutor)
		_queuedStreamExecutors.push_back(std::move(operation));
	else
		startOperation(operation);
}

void AcceleratorStream::addOperation(predicate_t predicate)
{
	assert(predicate);
	AcceleratorStream::addQueuedOperation(QueuedOperation{executor_t(), std::move(predicate)});
}

void AcceleratorStream::addOperation(executor_t executor)
{
	assert(executor);
	AcceleratorStream::addQueuedOperation(QueuedOperation{std::move(executor), predicate_t()});
}

bool AcceleratorStream::streamPendingExecutors()
{
	return !_queuedStreamExecutors.empty() || _ongoingExecutor || !_queuedEventFinalization.empty();
}

void AcceleratorStream::streamAddEventListener(predicate_t predicate)
{
	assert(predicate);
	_queuedEventFinalization.push_back(std::move(predicate));
}

void AcceleratorStream::streamServiceLoop()
{
	processEvents();
	processExecutors();
}

void AcceleratorStream::addContext(context_t activateContext)
{
	_activateContext = std::move(activateContext);
}

void AcceleratorStream::processEvents()
{
	while (!_queuedEventFinalization.empty()) {
		// Taken out while it runs: a listener may add listeners, and the
		// queue may grow under it.  The front slot stays the front.
		predicate_t listener = std::move(_queuedEventFinalization.front());
		if (!listener()) {
			_queuedEventFinalization.front() = std::move(listener);
			return;
		}
		_activateContext();
		_queuedEventFinalization.pop_front();
	}
}

void AcceleratorStream::processExecutors()
{
	if (!_ongoingExecutor || !_currentStreamExecutorFinished())
		return;

	_ongoingExecutor = false;
	// What the finished operation captured goes now, not at the next one.
	_currentStreamExecutorFinished = nullptr;
	_activateContext();

	if (!_queuedStreamExecutors.empty()) {
		QueuedOperation next = std::move(_queuedStreamExecutors.front());
		_queuedStreamExecutors.pop_front();
		startOperation(next);
	}
}
