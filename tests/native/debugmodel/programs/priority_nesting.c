// A low-priority timer 0 handler that spends its time a few calls deep,
// where the high-priority timer 1 handler (register bank 1) interrupts it
// and makes calls of its own; main runs a chain of calls meanwhile.
#include <8052.h>
#include <stdint.h>

volatile uint8_t sink;
volatile uint8_t lows, highs;

static uint8_t deepest(uint8_t x) {
  uint8_t i;
  for (i = 0; i < 6; i++) sink += x;
  return sink;
}

static uint8_t middle(uint8_t x) {
  return (uint8_t)(deepest(x) + deepest((uint8_t)(x + 1)));
}

static uint8_t outer(uint8_t x) {
  return (uint8_t)(middle(x) ^ middle((uint8_t)(x + 2)));
}

static void count_high(void) {
  highs++;
  sink = deepest(highs);
}

void timer0_isr(void) __interrupt(1) {
  TH0 = 0xFA;
  lows++;
  sink = outer(lows);
}

void timer1_isr(void) __interrupt(3) __using(1) {
  TH1 = 0xFF;
  TL1 = 0x40;
  count_high();
}

void main(void) {
  uint8_t i = 0;
  TMOD = 0x11;
  TH0 = 0xFA;
  TL0 = 0x00;
  TH1 = 0xFF;
  TL1 = 0x40;
  PT1 = 1;
  ET0 = 1;
  ET1 = 1;
  EA = 1;
  TR0 = 1;
  TR1 = 1;
  for (;;) sink = outer(i++);
}
