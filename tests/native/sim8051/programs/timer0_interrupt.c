// Timer 0 in mode 1 interrupts the main loop; the handler reloads it and
// counts. The main loop reads the running timer and polls the count.
#include <8052.h>
#include <stdint.h>

volatile uint8_t ticks;
volatile uint16_t work;
__xdata uint8_t seen[32];

void timer0_isr(void) __interrupt(1) {
  TH0 = 0xFF;
  TL0 = 0x60;
  ticks++;
  P1 = ticks;
}

void main(void) {
  TMOD = 0x01;
  TH0 = 0xFF;
  TL0 = 0x60;
  ET0 = 1;
  EA = 1;
  TR0 = 1;
  while (ticks < 24) {
    work++;
    seen[ticks] = TL0;
  }
  EA = 0;
  TR0 = 0;
  while (1);
}
