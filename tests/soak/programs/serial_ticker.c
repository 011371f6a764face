// The soak's chip program: round after round it calls tick(), where the
// soak's breakpoints with pass counts stand, and sends a digit on the
// serial port (9600 baud: about one round per millisecond).
#include <8051.h>

unsigned char ticks;             // rounds so far
__xdata unsigned char trail[16]; // the last rounds' counts

static void send(unsigned char c)
{
    SBUF = c;
    while (!TI)
        ;
    TI = 0;
}

void tick(void)
{
    ticks++;
    trail[ticks & 15] = ticks;
    P1 = ticks;
}

void main(void)
{
    SCON = 0x50;
    TMOD = 0x20;
    TH1 = 0xFD;
    TR1 = 1;
    for (;;) {
        tick();
        send('0' + ticks % 10);
        if (ticks % 64 == 0)
            send('\n');
    }
}
