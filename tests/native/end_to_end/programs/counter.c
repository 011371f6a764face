/* Increments counter forever and keeps its low byte in last. */
__xdata volatile unsigned int counter;
volatile unsigned char last;

void bump(void) {
    counter++;
    last = (unsigned char)counter;
}

void main(void) {
    counter = 0x1234;
    for (;;) bump();
}
