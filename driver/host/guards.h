// The checks every guarded export makes before it does any work.
#pragma once

#include <cstdint>

#include "driver/host/driver.h"

namespace zelkar {

// featureBits answers the feature items, the first item in bit 0.
constexpr std::uint32_t FeatureBit(std::uint32_t item) { return 1u << (item - kInitFirstFeature); }
constexpr std::uint32_t kFeatureMemoryWhileRunning = FeatureBit(kInitMemoryWhileRunning);
constexpr std::uint32_t kFeatureRegistersWhileRunning = FeatureBit(kInitRegistersWhileRunning);
constexpr std::uint32_t kAllFeatureBits = (FeatureBit(kInitLastFeature) << 1) - 1;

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
