// A loop on one line: "next" runs it to its end, since only another line's
// first address ends a step. "@nK" marks the line K "next"s reach from a
// breakpoint on main.
#include <8051.h>

long big = 100000;
int negative = -5;
unsigned char flags = 0xA5;
char text[6] = "hello";
__idata unsigned int deep = 0x1234;
__xdata int far_value = 300;
__xdata unsigned char *xptr = (__xdata unsigned char *)0x0010;
char *anywhere = text;

void main(void)
{
    unsigned char n = 0;
    static unsigned char calls;
    calls++;                          //@n0
    while (n < 3) n++;                //@n1
    big += n;                         //@n2
    negative = negative * 2;          //@n3
    for (;;)
        P1 = n;
}
