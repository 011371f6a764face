/*
 * Computes the CRC a byte at a time from a 256-entry table built at compile time; passing an
 * earlier result as crc continues it over the next bytes.
 */
#include "driver/link/crc16_xmodem.h"

#include <array>

namespace zelkar {
namespace {

constexpr std::array<std::uint16_t, 256> MakeTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        }
        // For i = 1 the bit reaches 0x8000 after seven shifts, and the eighth gives 0x1021.
        table[i] = crc;
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kTable = MakeTable();

}  // namespace

std::uint16_t Crc16Xmodem(const std::uint8_t* bytes, std::size_t length, std::uint16_t crc) {
    for (std::size_t i = 0; i < length; ++i) {
        crc = static_cast<std::uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ bytes[i]) & 0xFF]);
    }
    return crc;
}

}  // namespace zelkar
