// CRC-16/CCITT over a table in code memory (MOVC) and over XDATA.
#include <stdint.h>

// sizeof message is 10 because it counts the closing NUL; the loops stop at 9 to keep it out of
// both the CRC and the copy.
static const __code uint8_t message[] = "123456789";
__xdata uint8_t copy[sizeof message];
__xdata uint16_t crcs[2];

static uint16_t crc_step(uint16_t crc, uint8_t byte) {
  uint8_t bit;
  // Lines the byte up with the top of the register, so its bit 7 is tested first.
  crc ^= (uint16_t)byte << 8;
  for (bit = 0; bit < 8; bit++) crc = (crc & 0x8000) ? (uint16_t)((crc << 1) ^ 0x1021) : (uint16_t)(crc << 1);
  return crc;
}

void main(void) {
  uint8_t i;
  uint16_t crc = 0xFFFF;
  for (i = 0; i < sizeof message - 1; i++) crc = crc_step(crc, message[i]);
  crcs[0] = crc;
  for (i = 0; i < sizeof message - 1; i++) copy[i] = message[i] ^ 0x55;
  crc = 0;
  for (i = 0; i < 4; i++) crc = crc_step(crc, copy[i]);
  crcs[1] = crc;
  while (1) {
  }
}
