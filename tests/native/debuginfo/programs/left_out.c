// What sdcc 4.2 leaves out of its .cdb: the locals of leaf functions
// (leaf3's a, b, c and r, bump's v), the addresses of relocatable bits,
// and what only its other outputs say. The strings are the compiler's.
#include <8051.h>

__bit ready;
__bit spare;
static __bit quiet;
unsigned int ticks = 513;
struct point { int x; unsigned char y; };
__data struct point origin = { 3, 7 };
const char *greeting = "hello";

static unsigned char leaf3(unsigned char a, unsigned char b, unsigned char c)
{
    unsigned char r = a + b;      // LINE-MARK leaf3 stop
    r ^= c;
    return r;
}

static unsigned char bump(unsigned char v)
{
    v++;                          // LINE-MARK bump
    return v;
}

static int level2(int n)
{
    return n * 3 + 1;             // LINE-MARK level2
}

void main(void)
{
    const char *other = "world";
    unsigned char k = 0;
    ready = 1;
    quiet = 1;
    spare = !P1_0;
    for (;;) {
        k = leaf3(k, 2, 5);
        k = bump(k);
        origin.x = level2(k);
        P1 = other[k & 3] + greeting[k & 3];
        if (ready && quiet) ticks++;
    }
}
