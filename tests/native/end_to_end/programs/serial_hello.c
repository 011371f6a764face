// printf over the serial port: mode 1 at 9600 baud from timer 1 (mode 2,
// reload 0xFD at 11.0592 MHz; any reload works for a simulated line).
#include <8051.h>
#include <stdio.h>

int putchar(int c) {
    SBUF = (unsigned char)c;
    while (!TI)
        ;
    TI = 0;
    return c;
}

void finished(void) {}

void main(void) {
    SCON = 0x50;  // mode 1, receiver on
    TMOD = 0x20;  // timer 1, mode 2
    TH1 = 0xFD;
    TR1 = 1;
    printf("Hello, 8051! %d\n", 42);
    finished();
    for (;;)
        ;
}
