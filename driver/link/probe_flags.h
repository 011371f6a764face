// The session flags the probe commands read and write; the session holds
// them among its own (SessionFlags). A stop arrives on another host thread
// than the go it ends, so all are atomic.
#pragma once

#include <atomic>

namespace zelkar {

struct ProbeFlags {
    std::atomic<bool> targetRunning{false};     // a go is out; a stop clears it
    std::atomic<bool> stopRequested{false};     // a stop came for the step or go in progress
    std::atomic<bool> debugModeEntered{false};  // a download put the probe in debug mode
};

}  // namespace zelkar
