// AG_Serial: the IDE's serial window asks the driver to pass data on.
#include "driver/host/driver.h"
#include "driver/host/guards.h"

namespace zelkar {

std::uint32_t Driver::AG_Serial(std::uint32_t code, std::uint32_t first, std::uint32_t second, std::uint32_t data) {
    if (RefusedBySession(*this)) return 0;
    if (CodeOf(code) == kSerialWrite) {
        // The record is a local whose address travels in the message, so the host must take what
        // it needs before sendMessage returns.
        SerialRecord record{first, second, 0, 0, data, 0};
        platform_.sendMessage(host.hostWindow, host.hostMessage, kMessageSerial,
                              reinterpret_cast<std::intptr_t>(&record));
    }
    return 0;
}

std::uint32_t Driver::AG_HistFunc(std::uint32_t type, std::int32_t index, std::int32_t direction) {
    if (RefusedBySession(*this)) return 0;
    // A running target affects only the count, which then reads 0; neighbour and entry requests
    // are still answered from the table.
    return history.Answer(type, index, direction, flags.targetRunning);
}

}  // namespace zelkar
