// The trace history the IDE's history window asks for. The probe records no
// trace, so the history stays empty: the table exists so that a probe with a
// trace can fill it, and historyCount says how much of it is real.
#pragma once

#include <array>
#include <cstdint>

namespace zelkar {

struct HistoryTable {
    std::array<std::uint32_t, 256> entries{};  // code offsets
    std::uint32_t historyCount = 0;

    // kHistNeighbour, kHistEntry or kHistCount; other types answer 0.
    std::uint32_t Answer(std::uint32_t type, std::int32_t index, std::int32_t direction, bool targetRunning) const;
};

}  // namespace zelkar
