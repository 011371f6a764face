// Register banks: interrupt-style functions with __using(1) and __using(3)
// called directly (they switch PSW to their bank and return with RETI), and
// inline assembly that fills banks 2 and 3 through R0-R7. __using(3) also
// keeps the stack above bank 3; the variables sit at fixed addresses
// because sdcc would otherwise put them into unused bank 2.
#include <stdint.h>

volatile __data __at(0x30) uint8_t counter;
volatile __data __at(0x31) uint8_t results[4];

void tick(void) __interrupt(1) __using(1) {
  uint8_t k;
  for (k = 0; k < 5; k++) counter += k + 1;
  results[0] = counter;
}

void tock(void) __interrupt(2) __using(3) {
  uint8_t k, acc = 0x11;
  for (k = 0; k < 4; k++) acc = (uint8_t)(acc * 3 + results[0]);
  results[2] = acc;
}

void fill_banks(void) {
  __asm
    push psw
    mov psw,#0x10
    mov r0,#0x21
    mov r1,#0x22
    mov r7,#0x27
    mov a,r0
    add a,r7
    mov r2,a
    mov psw,#0x18
    mov r0,#0x31
    mov r7,#0x37
    mov a,r7
    inc psw
    mov r6,a
    orl psw,#0x08
    pop psw
  __endasm;
}

void main(void) {
  uint8_t n;
  counter = 1;
  for (n = 0; n < 3; n++) {
    tick();
    tock();
  }
  fill_banks();
  results[1] = counter;
  while (1) {
  }
}
