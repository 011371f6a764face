// A 100 ms software delay as boards written for a 12 MHz 8051 have it: the
// inner loop is counted to take one millisecond (1000 machine cycles).
#include <8051.h>

void delay_ms(unsigned int ms) {
    unsigned char i, j;
    while (ms--) {
        for (i = 0; i < 4; i++)
            for (j = 0; j < 123; j++)
                ;
    }
}

void finished(void) {}

void main(void) {
    P1 = 0x00;
    delay_ms(100);
    P1 = 0xFF;
    finished();
    for (;;)
        ;
}
