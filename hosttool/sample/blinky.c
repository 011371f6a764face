// The sample program of the tour: it greets over the serial port, sums a
// table in a loop, then blinks port 1 for ever, paced by timer 0's interrupt.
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
    TMOD = 0x22;                   // timer 0 in mode 2 as well
    TH1 = 0xFD;
    TR1 = 1;
}

static int add(int a, int b)
{
    return a + b;
}

static void pause(void)
{
    extern volatile unsigned char ticks;    // counted by timer 0's handler
    TR0 = 1; ET0 = 1; EA = 1;               // timer 0 interrupts every 256 cycles
    for (ticks = 0; ticks < 2;);            // two of its interrupts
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

// Timer 0's interrupt, taken while pause waits for it.
volatile unsigned char ticks;

void timer0_isr(void) __interrupt(1)
{
    ticks++;
}
