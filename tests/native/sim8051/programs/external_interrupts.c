// INT0 edge-triggered and INT1 level-triggered, driven by the program's own
// writes to P3.2/P3.3; INT1 is high priority and its handler releases the
// pin and clears IE1 (s51 keeps a level request latched until it is
// cleared; on the chip IE1 follows the pin).
#include <8052.h>
#include <stdint.h>

volatile uint8_t int0Count;
volatile uint8_t int1Count;
__idata uint8_t order[24];
volatile uint8_t n;

void int0_isr(void) __interrupt(0) {
  int0Count++;
  if (n < sizeof order) order[n++] = 0x10 | (TCON & 0x0F);
}

void int1_isr(void) __interrupt(2) {
  int1Count++;
  if (n < sizeof order) order[n++] = 0x20 | (TCON & 0x0F);
  P3_3 = 1;
  IE1 = 0;
}

void main(void) {
  uint8_t i;
  IT0 = 1;
  IT1 = 0;
  PX1 = 1;
  EX0 = 1;
  EX1 = 1;
  EA = 1;
  for (i = 0; i < 6; i++) {
    P3_2 = 0;
    P3_2 = 1;
    if (i & 1) P3_3 = 0;
  }
  P3_2 = 0;
  P3_2 = 0;  // no second edge
  P3_2 = 1;
  EA = 0;
  while (1);
}
