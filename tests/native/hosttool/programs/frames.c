// Frames with arguments, register locals saved around calls and values
// returned in each of sdcc's sizes, and printf from sdcc's library calling
// back into putchar while timer 0 interrupts every 256 cycles.
#include <8051.h>
#include <stdio.h>

volatile unsigned char ticks;
volatile unsigned char out;

int putchar(int c)
{
    out = (unsigned char)c;
    return c;
}

void timer0_isr(void) __interrupt(1)
{
    ticks++;
}

static unsigned char narrow(unsigned char k)
{
    return (unsigned char)(k + 7);
}

static long widen(unsigned char k)
{
    long w = (long)k * 70000;
    return w;
}

static int level2(int a)
{
    int r = a * 2;
    return r + 1;
}

static int level1(unsigned char x)
{
    unsigned char i;
    int sum = 0;
    for (i = 0; i < x; i++)
        sum += level2(256 + i);
    return sum;
}

void main(void)
{
    unsigned char round = 0;
    TMOD = 0x02;
    ET0 = 1;
    EA = 1;
    TR0 = 1;
    for (;;) {
        int s = level1(3);
        long w = widen((unsigned char)(round + 2));
        unsigned char n = narrow(round);
        printf("%d %ld %u\n", s, w, n);
        round++;
    }
}
