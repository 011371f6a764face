// XDATA loops through DPTR and a PDATA page through MOVX @Ri (P2 high byte).
#include <stdint.h>

__xdata uint8_t source[24];
__xdata uint8_t reversed[24];
__xdata uint16_t sums[4];
__pdata uint8_t page[16];

void main(void) {
  uint8_t i;
  uint16_t sum = 0;
  for (i = 0; i < sizeof source; i++) source[i] = (uint8_t)(i * 7 + 3);
  for (i = 0; i < sizeof source; i++) reversed[sizeof source - 1 - i] = source[i];
  for (i = 0; i < sizeof source; i++) sum += reversed[i] ^ i;
  sums[0] = sum;
  for (i = 0; i < sizeof page; i++) page[i] = (uint8_t)(0xA0 - i);
  sum = 0;
  for (i = 0; i < sizeof page; i++) sum = (uint16_t)(sum * 3 + page[i]);
  sums[1] = sum;
  while (1) {
  }
}
