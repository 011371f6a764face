// CRC-16/XMODEM: polynomial 0x1021, initial value 0, not reflected, no final
// XOR; the probe answers the same CRC over its flash.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelkar {

std::uint16_t Crc16Xmodem(const std::uint8_t* bytes, std::size_t length, std::uint16_t crc = 0);

}  // namespace zelkar
