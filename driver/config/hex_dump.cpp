/*
 * Builds the dump text one byte at a time, so a count of 0 or less gives an empty string.
 */
#include "driver/config/hex_dump.h"

#include <cstdio>

namespace zelkar {

std::string FormatHexDump(const std::uint8_t* bytes, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        char group[8];
        std::snprintf(group, sizeof group, "%x ", bytes[i]);
        text += group;
        if ((i + 1) % 16 == 0) text += "\r\n";
    }
    return text;
}

}  // namespace zelkar
