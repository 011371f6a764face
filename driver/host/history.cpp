#include "driver/host/history.h"

#include <zelkar/ide_protocol.h>

namespace zelkar {

// Only the first historyCount entries are served: with no trace recorded the
// window shows an empty history rather than addresses never executed.
std::uint32_t HistoryTable::Answer(std::uint32_t type, std::int32_t index, std::int32_t direction,
                                   bool targetRunning) const {
    const auto count = static_cast<std::int32_t>(historyCount);
    switch (type) {
        case kHistNeighbour:
            if (count == 0) return 0;
            if (direction != 0) return index < count ? static_cast<std::uint32_t>(index + 1) : 0;
            return index > 0 ? static_cast<std::uint32_t>(index - 1) : 0;
        case kHistEntry:  // as a CODE address
            if (static_cast<std::uint32_t>(index) > 255 || index >= count) return 0;
            return CodeAddress(entries[static_cast<std::size_t>(index)]);
        case kHistCount: return targetRunning ? 0 : historyCount;
        default: return 0;
    }
}

}  // namespace zelkar
