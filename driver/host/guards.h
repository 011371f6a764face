// The checks every guarded export makes before it does any work.
#pragma once

#include <cstdint>

#include "driver/host/driver.h"

namespace zelkar {

constexpr std::uint32_t kFeatureMemoryWhileRunning = 0x1;
constexpr std::uint32_t kFeatureRegistersWhileRunning = 0x2;

// Memory and register exports: refused after un-init, and while the target
// runs unless the host was told the feature is there (it never is).
inline bool RefusedBySessionOrRun(const Driver& driver, std::uint32_t featureBit) {
    return (driver.flags.targetRunning && (driver.featureBits & featureBit) == 0) || driver.flags.sessionClosed;
}

inline bool RefusedBySession(const Driver& driver) { return driver.flags.sessionClosed; }

}  // namespace zelkar
