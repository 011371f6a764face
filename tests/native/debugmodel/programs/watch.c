// Objects of every kind an expression reaches, for the debug model's
// tests: a struct with bit-fields and an array inside, a union, a linked
// list in xdata, generic pointers into each space, a placed __bit and an
// unplaced one, an sbit, an sfr16 and register locals in bank 0 and in
// bank 2. The tests stop at the "stop" line in scale() and the "bank" line
// in tick() and check expressions against the values this program
// computes; LINE-MARK comments name those lines.
#include <8051.h>

struct sample {
    int level;
    unsigned char tag;
    long total;
    unsigned char history[3];
    unsigned mode : 3;
    unsigned count : 5;
    signed offset : 4;
};

union word {
    unsigned int whole;
    unsigned char half[2];
};

struct node {
    unsigned char id;
    __xdata struct node *next;
};

struct sample current = {-300, 'k', 100000, {7, 8, 9}, 5, 17, -3};
__xdata struct sample saved;
__xdata int readings[5] = {10, -20, 30, -40, 50};
__code unsigned char primes[4] = {2, 3, 5, 7};
__idata __at(0xA0) unsigned char upper[2];
__pdata unsigned char paged = 0x5A;
__xdata struct node chain[3];
union word split;
float ratio = -2.5;

char *to_code;
char *to_upper;
int *to_reading;
struct sample *to_current;
char *to_paged;
__xdata struct node *head;

__bit ready;
__bit __at(0x07) armed;
__sbit __at(0x92) LED;
__sfr16 __at(0x8C8A) TIMER0;

volatile unsigned char ticks;

unsigned char weight(unsigned char n)
{
    return n + 1;
}

// start and extra are in registers at the stop line: sdcc lists register
// locals only for functions that call another.
unsigned long scale(unsigned long start, unsigned char steps)
{
    unsigned char i;
    unsigned char extra = weight(steps);
    unsigned long sum = start + extra;  // LINE-MARK scale stop
    for (i = 0; i < steps; i++) {
        sum += readings[i];
    }
    return sum;
}

// Runs in register bank 2: its register local is in IDATA 0x10-0x17.
void tick(void) __interrupt(1) __using(2)
{
    unsigned char seen = weight(ticks);
    unsigned char twice = seen + seen;
    P2 = twice;
    ticks = seen;  // LINE-MARK tick bank
    TR0 = 0;
}

void main(void)
{
    unsigned char i;
    upper[0] = 0x11;
    upper[1] = 0x21;
    split.whole = 0x1234;
    for (i = 0; i < 3; i++) {
        chain[i].id = i + 1;
        chain[i].next = i < 2 ? &chain[i + 1] : 0;
    }
    head = &chain[0];
    saved = current;
    saved.level = 12;
    to_code = (char *)&primes[1];
    to_upper = (char *)&upper[1];
    to_reading = &readings[2];
    to_current = &current;
    to_paged = (char *)&paged;
    ready = 1;
    armed = 1;
    LED = 0;
    TL0 = 0x34;
    TH0 = 0x12;
    P1 = (unsigned char)scale(1000, 4);
    ticks = 40;
    TMOD = 0x01;
    TH0 = 0xFF;
    TL0 = 0xF0;
    ET0 = 1;
    EA = 1;
    TR0 = 1;
    while (1) {
    }
}
