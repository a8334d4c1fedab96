#ifndef KORDO_FPGA_MIRTU_INTERNAL_HPP
#define KORDO_FPGA_MIRTU_INTERNAL_HPP

// What libmirtu's tests reach beside the C interface: the pool's shape and
// the status conversion from libskarn.
#include <cstddef>

#include "libmirtu.h"
#include "libskarn.h"

namespace mirtu {

constexpr size_t PoolEntries = 1024;
//! Each entry's slice of the command block; 14 arguments fit it.
constexpr size_t CommandSlice = 256;
//! The buffer an entry gets for its 15th to 30th argument.
constexpr size_t ExtendedCommand = 512;
constexpr unsigned InPlaceArgs = 14;

mirtu_stat toMirtuStat(skarn_status status);

//! How often the accelerator's command-in lock has been released: a test
//! sees a waiting submitter let others take their turn.
uint32_t commandInLockTurns(mirtu_acc_handle accel);

} // namespace mirtu

#endif // KORDO_FPGA_MIRTU_INTERNAL_HPP
