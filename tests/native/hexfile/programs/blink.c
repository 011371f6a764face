/* A port toggled from a timer interrupt: the reset and timer 0 vectors are
   records of their own, apart from the code. */
#include <8051.h>

volatile unsigned char ticks;

void timer0_isr(void) __interrupt(1) {
  TH0 = 0xFC;
  TL0 = 0x18;
  if (++ticks == 100) {
    ticks = 0;
    P1 ^= 0x01;
  }
}

void main(void) {
  TMOD = 0x01;
  TH0 = 0xFC;
  TL0 = 0x18;
  ET0 = 1;
  EA = 1;
  TR0 = 1;
  for (;;) {
    P2 = ticks;
  }
}
