// Timer 0 (low priority, mode 2 auto-reload) runs a long handler that
// timer 1 (high priority, mode 1) interrupts; both handlers log their
// entry and exit, so the log shows the nesting.
#include <8052.h>
#include <stdint.h>

__idata volatile uint8_t log[48];
volatile uint8_t n;
volatile uint8_t spin;

static void note(uint8_t what) {
  if (n < sizeof log) log[n++] = what;
}

void timer0_isr(void) __interrupt(1) {
  uint8_t i;
  note('a');
  for (i = 0; i < 40; i++) spin++;
  note('A');
}

void timer1_isr(void) __interrupt(3) {
  TH1 = 0xFE;
  TL1 = 0x93;
  note('b');
}

void main(void) {
  TMOD = 0x12;
  TH0 = 0x00;
  TL0 = 0x00;
  TH1 = 0xFE;
  TL1 = 0x93;
  PT1 = 1;
  ET0 = 1;
  ET1 = 1;
  EA = 1;
  TR0 = 1;
  TR1 = 1;
  while (n < 40);
  EA = 0;
  TR0 = 0;
  TR1 = 0;
  while (1);
}
