// Globals of the common types, a function with a static local, a one-line
// function and for loops, for the debug info reader's tests. A LINE-MARK
// comment names the function its line's code is in; "stop" marks where the
// tests stop the program to read its variables.
#include <8051.h>

unsigned char counter = 'A';
int total = -5;
long big = 100000;
unsigned int pattern = 0xBEEF;
unsigned long huge = 3000000000;
__xdata unsigned char buffer[8];
__idata unsigned char idle_count = 7;
const char *name = "zelkar";
__xdata unsigned char *cursor;

static unsigned char add_one(unsigned char x)
{
    static unsigned char calls;
    calls++;  // LINE-MARK add_one
    return x + 1;
}

unsigned char twice(unsigned char v) { return v + v; }  // LINE-MARK twice

int sum_to(int n)
{
    int sum = 0;
    int i;
    for (i = 1; i <= n; i++) {  // LINE-MARK sum_to
        sum += i;
    }
    return sum;
}

void main(void)
{
    unsigned char i;
    cursor = &buffer[2];  // LINE-MARK main first
    // fill the buffer
    for (i = 0; i < 8; i++) {  // LINE-MARK main
        buffer[i] = add_one(i);
    }
    total += sum_to(4) + twice(1);  // LINE-MARK main
    while (1) {
        P1 = counter;  // LINE-MARK main stop
    }
}
