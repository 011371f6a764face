// Timer 2 in 16-bit auto-reload mode from RCAP2 interrupts; the handler
// clears TF2 and counts. Then capture mode runs free while the main loop
// samples TL2/TH2.
#include <8052.h>
#include <stdint.h>

volatile uint8_t overflows;
__xdata uint16_t samples[16];

void timer2_isr(void) __interrupt(5) {
  TF2 = 0;
  overflows++;
}

void main(void) {
  uint8_t i;
  RCAP2H = 0xFF;
  RCAP2L = 0x38;
  TH2 = 0xFF;
  TL2 = 0x00;
  ET2 = 1;
  EA = 1;
  TR2 = 1;
  while (overflows < 12);
  EA = 0;
  TR2 = 0;
  CP_RL2 = 1;
  TH2 = 0xFE;
  TL2 = 0x00;
  TR2 = 1;
  for (i = 0; i < 16; i++) samples[i] = (uint16_t)TH2 << 8 | TL2;
  TR2 = 0;
  while (1);
}
