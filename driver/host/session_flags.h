// The session's one-byte flags: the probe commands' own (ProbeFlags) and the
// session's. Several are read on one host thread and written on another (a
// stop arriving during a go), so all are atomic.
#pragma once

#include <atomic>

#include "driver/link/probe_flags.h"

namespace zelkar {

struct SessionFlags : ProbeFlags {
    std::atomic<bool> sessionClosed{false};

    // A step or go is inside AG_GoStep: a stop is for it, and memory and
    // register calls wait until it has finished its closing exchanges.
    std::atomic<bool> runInProgress{false};
};

}  // namespace zelkar
