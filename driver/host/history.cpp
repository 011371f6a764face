#include "driver/host/history.h"

namespace zelkar {

// Only the first historyCount entries are served: with no trace recorded the
// window shows an empty history rather than addresses never executed.
std::uint32_t HistoryTable::Answer(std::uint32_t type, std::int32_t index, std::int32_t direction,
                                   bool targetRunning) const {
    const auto count = static_cast<std::int32_t>(historyCount);
    switch (type) {
        case 0:  // neighbour
            if (count == 0) return 0;
            if (direction != 0) return index < count ? static_cast<std::uint32_t>(index + 1) : 0;
            return index > 0 ? static_cast<std::uint32_t>(index - 1) : 0;
        case 1:  // entry, as a CODE address
            if (static_cast<std::uint32_t>(index) > 255 || index >= count) return 0;
            return entries[static_cast<std::size_t>(index)] | 0xFF000000u;
        case 3:  // count
            return targetRunning ? 0 : historyCount;
        default: return 0;
    }
}

}  // namespace zelkar
