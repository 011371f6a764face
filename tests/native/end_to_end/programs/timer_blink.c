// A blink driven by timer 0: the interrupt reloads the timer for 10 ms
// (10000 machine cycles at 12 MHz) and toggles P1.0.
#include <8051.h>

#define RELOAD (65536 - 10000)

void timer0(void) __interrupt(1) {
    TH0 = RELOAD >> 8;
    TL0 = RELOAD & 0xFF;
    P1_0 = !P1_0;
}

void main(void) {
    TMOD = 0x01;  // timer 0, mode 1 (16 bits)
    TH0 = RELOAD >> 8;
    TL0 = RELOAD & 0xFF;
    ET0 = 1;
    EA = 1;
    TR0 = 1;
    for (;;)
        ;
}
