// 100 ms of a busy chip: timer 0 interrupts every millisecond, the serial
// port sends a line every 10 ms at 9600 baud, and the main loop counts the
// ticks until 100 have passed.
#include <8051.h>
#include <stdio.h>

volatile unsigned int ticks;

void timer0(void) __interrupt(1) {
    TH0 = (65536 - 1000) >> 8;
    TL0 = (65536 - 1000) & 0xFF;
    ticks++;
}

int putchar(int c) {
    SBUF = (unsigned char)c;
    while (!TI)
        ;
    TI = 0;
    return c;
}

void finished(void) {}

void main(void) {
    unsigned int last = 0;
    SCON = 0x50;
    TMOD = 0x21;  // timer 1 mode 2 (baud), timer 0 mode 1
    TH1 = 0xFD;
    TR1 = 1;
    TH0 = (65536 - 1000) >> 8;
    TL0 = (65536 - 1000) & 0xFF;
    ET0 = 1;
    EA = 1;
    TR0 = 1;
    while (ticks < 100) {
        if (ticks - last >= 10) {
            last = ticks;
            printf("t=%u\n", last);
        }
    }
    finished();
    for (;;)
        ;
}
