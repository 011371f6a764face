// printf over the serial port: mode 1, 9600 baud at 11.0592 MHz from
// timer 1 in mode 2 (TH1 = 0xFD).
#include <8052.h>
#include <stdio.h>

int putchar(int c) {
  SBUF = (unsigned char)c;
  while (!TI);
  TI = 0;
  return c;
}

void main(void) {
  SCON = 0x50;
  TMOD = 0x20;
  TH1 = 0xFD;
  TL1 = 0xFD;
  TR1 = 1;
  printf("Zelkar %d %x %s\n", 1234, 0xBEEF, "8051");
  TR1 = 0;
  while (1);
}
