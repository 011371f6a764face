// The session's one-byte flags: the probe commands' own (ProbeFlags) and the
// session's. Several are read on one host thread and written on another (a
// stop arriving during a go), so all are atomic.
#pragma once

#include <atomic>

#include "driver/link/probe_flags.h"

namespace zelkar {

struct SessionFlags : ProbeFlags {
    std::atomic<bool> sessionClosed{false};

    // A step or go is inside AG_GoStep (a stop is for it, and memory and
    // register calls wait until it has finished its closing exchanges); the
    // user was told once this session that data memory and registers cannot
    // be written; the PC of the last stop is out of date (a reset, a failed
    // read) and is read again before it is used.
    std::atomic<bool> runInProgress{false};
    std::atomic<bool> toldCannotWrite{false};
    std::atomic<bool> stopPcStale{false};
};

}  // namespace zelkar
