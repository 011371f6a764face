/* Code and constant data of several hundred bytes: a 256-byte table,
   strings, a switch over dense cases. */
#include <8051.h>

/* E multiplies by 37, which is odd, so modulo 256 all entries differ and each byte value occurs
   once. Entry 1 is 48; entry 7 wraps from 270 to 14. */
const __code unsigned char table[256] = {
#define E(v) ((unsigned char)((v) * 37 + 11))
#define ROW(b) E(b), E(b + 1), E(b + 2), E(b + 3), E(b + 4), E(b + 5), E(b + 6), E(b + 7), \
               E(b + 8), E(b + 9), E(b + 10), E(b + 11), E(b + 12), E(b + 13), E(b + 14), E(b + 15)
    ROW(0x00), ROW(0x10), ROW(0x20), ROW(0x30), ROW(0x40), ROW(0x50), ROW(0x60), ROW(0x70),
    ROW(0x80), ROW(0x90), ROW(0xA0), ROW(0xB0), ROW(0xC0), ROW(0xD0), ROW(0xE0), ROW(0xF0)};

const __code char *const names[] = {"zero", "one", "two", "three", "four", "five", "six", "seven"};

/* With n at 0 the loop is skipped and the result is 0. */
unsigned char fold(const __code unsigned char *p, unsigned char n) {
  unsigned char c = 0;
  while (n--) c = table[c ^ *p++];
  return c;
}

unsigned char pick(unsigned char k) {
  switch (k) {
    case 0: return 3;
    case 1: return 9;
    case 2: return 27;
    case 3: return 81;
    case 4: return 243;
    case 5: return 17;
    case 6: return 51;
    default: return 0;
  }
}

void main(void) {
  unsigned char i;
  for (i = 0; i < 8; ++i) {
    /* Four bytes lie within every name: the shortest, such as "one", have three letters plus the
       terminator, and longer ones are cut after the fourth letter. */
    P1 = fold((const __code unsigned char *)names[i], 4);
    /* The last round, i = 7, has no case of its own and takes the default, 0. */
    P2 = pick(i);
  }
  for (;;) {
  }
}
