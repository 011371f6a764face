// The checks every guarded export makes before it does any work.
#pragma once

#include <cstdint>

#include "driver/host/driver.h"

namespace zelkar {

constexpr std::uint32_t kFeatureMemoryWhileRunning = 0x1;
constexpr std::uint32_t kFeatureRegistersWhileRunning = 0x2;

// Memory and register exports: refused after un-init, and while the target
// runs unless the host was told the feature is there (it never is). A run
// counts until its step or go has finished its closing exchanges, not only
// until a stop cleared targetRunning.
inline bool RefusedBySessionOrRun(const Driver& driver, std::uint32_t featureBit) {
    const bool running = driver.flags.targetRunning || driver.flags.runInProgress;
    return (running && (driver.featureBits & featureBit) == 0) || driver.flags.sessionClosed;
}

inline bool RefusedBySession(const Driver& driver) { return driver.flags.sessionClosed; }

}  // namespace zelkar
