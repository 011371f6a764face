// MUL AB and DIV AB through 8-bit C arithmetic, and BCD addition with
// DA A in inline assembly.
#include <stdint.h>

__xdata uint16_t products[10];
__xdata uint8_t quotients[10];
__xdata uint8_t remainders[10];
__xdata uint8_t bcd[6];

uint8_t bcd_add(uint8_t a, uint8_t b) __naked {
  (void)a;
  (void)b;
  __asm
    mov a,dpl
    add a,_bcd_add_PARM_2
    da a
    mov dpl,a
    ret
  __endasm;
}

void main(void) {
  uint8_t i;
  uint8_t x = 0x13;
  uint8_t total = 0x00;
  for (i = 0; i < 10; i++) {
    uint8_t a = (uint8_t)(i * 17 + 9);
    uint8_t b = (uint8_t)(i * 5 + 3);
    products[i] = (uint16_t)a * b;
    quotients[i] = a / b;
    remainders[i] = a % b;
  }
  for (i = 0; i < 6; i++) {
    total = bcd_add(total, x);
    bcd[i] = total;
    x = bcd_add(x, 0x29);
  }
  while (1) {
  }
}
