// Sorting an array in the upper 128 bytes of internal RAM, reached only
// through @Ri, next to a low-RAM array reached directly.
#include <stdint.h>

__idata __at(0x90) uint8_t high[10];
__idata uint8_t low[3];
__data uint8_t checksum;

void main(void) {
  uint8_t i, j, t;
  uint8_t seed = 0x5B;
  for (i = 0; i < sizeof high; i++) {
    seed = (uint8_t)((seed << 1) ^ ((seed & 0x80) ? 0x1D : 0));
    high[i] = seed;
  }
  for (i = 0; i < sizeof high - 1; i++) {
    for (j = 0; j < sizeof high - 1 - i; j++) {
      if (high[j] > high[j + 1]) {
        t = high[j];
        high[j] = high[j + 1];
        high[j + 1] = t;
      }
    }
  }
  for (i = 0; i < sizeof low; i++) low[i] = high[i * 3];
  checksum = 0;
  for (i = 0; i < sizeof low; i++) checksum += low[i];
  while (1) {
  }
}
