// The sample program of the tour: it greets over the serial port, sums a
// table in a loop, then blinks port 1 for ever.
#include <8051.h>
#include <stdio.h>

unsigned char blinks;              // how often port 1 changed
int total;                         // the sum of the table
long loops;                        // rounds of the blink loop
__xdata unsigned char sums[8];     // the running sum after each entry
const char *greeting = "Zelkar";

int putchar(int c)
{
    SBUF = (unsigned char)c;
    while (!TI)
        ;
    TI = 0;
    return c;
}

// Mode 1 at 9600 baud from timer 1 (reload 0xFD at 11.0592 MHz).
static void serial_init(void)
{
    SCON = 0x50;
    TMOD = 0x20;
    TH1 = 0xFD;
    TR1 = 1;
}

static int add(int a, int b)
{
    return a + b;
}

static void pause(void)
{
    unsigned char i;
    for (i = 0; i < 100; i++)
        ;
}

void main(void)
{
    unsigned char i;

    serial_init();
    printf("Hello from %s\n", greeting);
    for (i = 0; i < 8; i++) {
        total = add(total, i * 10);
        sums[i] = (unsigned char)total;
    }
    printf("total %d\n", total);
    for (;;) {
        P1 = ++blinks;
        pause();
        loops++;
    }
}
