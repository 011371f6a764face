// CRC-16/XMODEM worked out bit by bit from its definition (polynomial 0x1021,
// start 0, no reflection), so a test's expected CRC does not come from the
// driver's table.
#pragma once

#include <cstdint>
#include <vector>

namespace zelkar::testing {

inline std::uint16_t BitwiseCrc16Xmodem(const std::vector<std::uint8_t>& bytes) {
    std::uint16_t crc = 0;
    for (const std::uint8_t byte : bytes) {
        crc ^= static_cast<std::uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

}  // namespace zelkar::testing
