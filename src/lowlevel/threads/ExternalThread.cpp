/*
 * Covers the thread-local pointer by which a thread finds its ExternalThread.
 */
#include "ExternalThread.hpp"

thread_local ExternalThread *ExternalThread::_currentExternalThread = nullptr;
