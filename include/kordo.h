#ifndef KORDO_H
#define KORDO_H

/* The runtime's whole C interface, usable from C11 and C++. */

#include "kordo/api-check.h"
#include "kordo/blocking.h"
#include "kordo/bootstrap.h"
#include "kordo/cluster.h"
#include "kordo/config.h"
#include "kordo/cpu.h"
#include "kordo/debug.h"
#include "kordo/dependencies.h"
#include "kordo/devices.h"
#include "kordo/distributed.h"
#include "kordo/events.h"
#include "kordo/final.h"
#include "kordo/fpga-device-environment.h"
#include "kordo/fpga.h"
#include "kordo/library-mode.h"
#include "kordo/lint-multidimensional.h"
#include "kordo/lint.h"
#include "kordo/loop.h"
#include "kordo/monitoring.h"
#include "kordo/multidimensional-release.h"
#include "kordo/multidimensional.h"
#include "kordo/numa.h"
#include "kordo/polling.h"
#include "kordo/runtime-info.h"
#include "kordo/task-info-registration.h"
#include "kordo/task-instantiation.h"
#include "kordo/tasks.h"
#include "kordo/user-mutex.h"
#include "kordo/version.h"
#include "zolt.h"

#endif /* KORDO_H */
