// The session's one-byte flags. Several are read on one host thread and
// written on another (a stop arriving during a go), so all are atomic.
#pragma once

#include <atomic>

namespace zelkar {

struct SessionFlags {
    std::atomic<bool> sessionClosed{false};
    std::atomic<bool> targetRunning{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> registersValid{false};
    std::atomic<bool> debugModeEntered{false};
};

}  // namespace zelkar
