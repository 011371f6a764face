// Line steps with timer 0 interrupting every 256 machine cycles: "@nK"
// marks the line K "next"s reach from a breakpoint on main, "@sK" the
// line K "step"s reach. level2 has a prologue (its argument moved out of
// DPL and DPH) under its header line; level1 has none.
#include <8051.h>

struct point {
    unsigned char x, y;
};

// The globals' initial values are set by code before main.
__data struct point origin = {3, 7};
volatile unsigned char ticks;

void timer0_isr(void) __interrupt(1)
{
    ticks++;
}

static int level2(int a)
{
    int r = a + a + a;               //@s7
    return r;
}                                    //@s8 (the return has no code of its own)

static int level1(int a)
{
    int r = level2(a + 1);           //@s6
    return r + 1;                    //@s9
}                                    //@s10

void main(void)
{
    TMOD = 0x02;                     //@n0 @s0
    TH0 = 0;                         //@n1 @s1
    ET0 = 1;                         //@n2 @s2
    EA = 1;                          //@n3 @s3
    TR0 = 1;                         //@n4 @s4
    origin.x = (unsigned char)level1(4);  //@n5 @s5
    while (ticks < 3);               //@n6 @s11
    for (;;) origin.y++;             //@n7 @s12
}
