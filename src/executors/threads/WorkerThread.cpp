#include "WorkerThread.hpp"

thread_local WorkerThread *WorkerThread::_currentWorkerThread = nullptr;
