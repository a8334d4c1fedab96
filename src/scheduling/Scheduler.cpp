#include "Scheduler.hpp"

std::atomic<bool> Scheduler::_servingTasks(false);
