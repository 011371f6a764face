// A program as a user of the editor writes one: it greets over the serial
// port, then calls two levels deep in a loop while timer 0 interrupts and
// its handler makes a call of its own. The workbench test names lines by
// the LINE-MARK comments.
#include <8051.h>
#include <stdio.h>

struct point {
    int x;
    int y;
};

struct point origin = {3, 4};
unsigned char table[4] = {10, 20, 30, 40};
volatile unsigned char ticks;
unsigned int rounds;

int putchar(int c)
{
    SBUF = (unsigned char)c;
    while (!TI)
        ;
    TI = 0;
    return c;
}

static void bump(void)
{
    ticks++;  // LINE-MARK bump
}

void timer0_isr(void) __interrupt(1)
{
    bump();
}

static unsigned char level2(unsigned char n)
{
    unsigned char picked = table[n & 3];  // LINE-MARK level2
    rounds++;
    return picked + n;
}

static unsigned char level1(unsigned char n)
{
    unsigned char got = level2(n);  // LINE-MARK level1
    return got;
}

void main(void)
{
    unsigned char i;

    SCON = 0x50;
    TMOD = 0x21;  // timer 1 the baud rate, timer 0 a 16-bit tick
    TH1 = 0xFD;
    TR1 = 1;
    printf("start %d\n", 3);
    ET0 = 1;
    EA = 1;
    TR0 = 1;
    for (i = 0;; i++) {
        origin.x = level1(i);  // LINE-MARK loop
        origin.y = i;          // LINE-MARK after
    }
}
