// Stepping by C line from a breakpoint on main: "@nK" marks the line K
// "next"s reach, "@sK" the line K "step"s reach (0: the breakpoint).
#include <8051.h>

unsigned int result;
__xdata unsigned char table[4] = {3, 1, 4, 1};

static unsigned char twice(unsigned char x)
{
    unsigned char doubled = x + x;   //@s2
    return doubled;
}                                    //@s3 (the return has no code of its own)

static unsigned int sum(void)
{
    unsigned char k;
    unsigned int s = 0;
    for (k = 0; k < 4; k++)
        s += twice(table[k]);
    return s;
}

void main(void)
{
    result = 1;                       //@n0 @s0
    result = twice(5);                //@n1 @s1
    result += sum();                  //@n2
    P1 = (unsigned char)result;       //@n3
    for (;;)
        P1++;                         //@n4
}
