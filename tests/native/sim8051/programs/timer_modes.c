// Timers 0 and 1 without interrupts: mode 0 (13 bits), mode 2 (auto-reload)
// and mode 3 (timer 0 split in two), sampled while they run and polled by
// their overflow flags; the samples go to XDATA.
#include <8052.h>
#include <stdint.h>

__xdata uint8_t samples[64];
uint8_t n;

static void sample(void) {
  if (n < sizeof samples - 4) {
    samples[n++] = TL0;
    samples[n++] = TH0;
    samples[n++] = TL1;
    samples[n++] = TCON;
  }
}

void main(void) {
  uint8_t i;
  // Mode 0 for both, TL0's upper bits set.
  TMOD = 0x00;
  TH0 = 0xFF;
  TL0 = 0xE0;
  TH1 = 0xFE;
  TL1 = 0x10;
  TCON = 0x50;
  while (!TF0) sample();
  TF0 = 0;
  sample();
  // Mode 2 reloads.
  TCON = 0;
  TMOD = 0x22;
  TH0 = 0xE0;
  TL0 = 0xF8;
  TH1 = 0xC0;
  TL1 = 0xC0;
  TCON = 0x50;
  for (i = 0; i < 3; i++) {
    while (!TF0);
    TF0 = 0;
    sample();
  }
  // Mode 3: TL0 on TR0/TF0, TH0 on TR1/TF1; timer 1 held in its own mode 3
  // (s51 would let TR1 run it and set TF1 too).
  TCON = 0;
  TMOD = 0x33;
  TL0 = 0xF0;
  TH0 = 0xE8;
  TCON = 0x50;
  while (!TF1) sample();
  TCON = 0;
  sample();
  while (1);
}
