// CRC-16/XMODEM: polynomial 0x1021, initial value 0, not reflected, no final
// XOR. The probe answers the flash image query with it. The driver has its
// own copy (driver/link/crc16_xmodem.h) on purpose: the simulated probe is an
// independent peer, and a shared mistake would check itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelkar::sim {

uint16_t Crc16Xmodem(const uint8_t* bytes, std::size_t length, uint16_t crc = 0);

}  // namespace zelkar::sim
