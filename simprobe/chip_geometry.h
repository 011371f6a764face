// Code flash size and page size of the chip behind the probe, by identity.
#pragma once

#include <cstdint>

namespace zelkar::sim {

inline constexpr uint16_t kChipId32K = 0x4820;  // 32 KB flash, 128-byte pages
inline constexpr uint16_t kChipId8K = 0x5C13;   // 8 KB flash, 64-byte pages

struct ChipGeometry {
    uint32_t flashSize;
    uint32_t pageSize;
};

// Unknown identities (used to test refusal) get the 32 KB geometry so the
// probe still behaves sensibly if a host goes on regardless.
ChipGeometry GeometryFor(uint16_t chipId);

}  // namespace zelkar::sim
