#pragma once

// Pieces of the Linux serial port backend that stand on their own: what a
// failed system call's errno means, and line errors from the kernel's
// counters.

#include "serial/comport.h"

#include <cstdint>

namespace terva::serial {

// Where a system call failed. Opening a device node that names no device
// fails with ENXIO or ENODEV; on an open descriptor the same numbers mean
// that the device has gone away.
enum class FailedCall { OpeningDevice, OnOpenDevice };

// What the errno of a failed call means; the backend asks this for every
// error it raises.
PortErrorKind PortErrorKindFromSystem(int osError, FailedCall where);

// The kernel's running totals of receive-side line errors.
struct TLineErrorCounters {
  std::uint32_t Frame = 0;
  std::uint32_t Overrun = 0;
  std::uint32_t Parity = 0;
  std::uint32_t Break = 0;
  std::uint32_t BufferOverrun = 0;
};

// The errors that occurred between two readings of the counters: every
// counter that moved sets its bit; parity counts only when parityCheck.
TComErrors LineErrorsFromCounters(const TLineErrorCounters& before, const TLineErrorCounters& after,
                                  bool parityCheck);

}  // namespace terva::serial
