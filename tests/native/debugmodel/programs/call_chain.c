// Calls several deep, through a jump table, a function pointer, a
// reentrant recursion and a critical function, while timer 0 interrupts
// every 256 cycles and its handler makes calls of its own. A line that
// calls through a pointer names the functions it may reach in a comment.
#include <8052.h>
#include <stdint.h>

volatile uint8_t sink;
volatile uint8_t ticks;
volatile uint16_t product;
uint8_t (*volatile through)(uint8_t);

static uint8_t leaf(uint8_t x) {
  sink = x;
  return (uint8_t)(x + 1);
}

static uint8_t twice(uint8_t x) {
  uint8_t a = leaf(x);
  return (uint8_t)(a + leaf(a));
}

static uint8_t by_pointer(uint8_t x) {
  through = (x & 1) ? leaf : twice;
  return through(x); /* leaf twice */
}

static uint8_t by_table(uint8_t k) {
  switch (k & 7) {
    case 0: return leaf(k);
    case 1: return twice(k);
    case 2: return by_pointer(k);
    case 3: return (uint8_t)(leaf(k) + 3);
    case 4: return (uint8_t)(twice(k) ^ 4);
    case 5: return (uint8_t)(by_pointer(k) + 5);
    case 6: return (uint8_t)(leaf(k) - 6);
    default: return 7;
  }
}

// Enough cases for sdcc to build the jump address from two byte tables,
// with values kept on the stack across calls inside the cases.
static uint8_t by_wide_table(uint8_t k) {
  switch (k & 15) {
    case 0: return leaf(k);
    case 1: return (uint8_t)(leaf(k) + twice(k));
    case 2: return by_table(k);
    case 3: return (uint8_t)(twice(k) - leaf(k));
    case 4: return 4;
    case 5: return (uint8_t)(by_pointer(k) + leaf(k));
    case 6: return twice(k);
    case 7: return (uint8_t)(by_table(k) ^ twice(k));
    case 8: return leaf((uint8_t)(k + 8));
    case 9: return 9;
    case 10: return (uint8_t)(leaf(k) | by_pointer(k));
    case 11: return by_pointer(k);
    default: return 12;
  }
}

static uint8_t guarded(uint8_t x) __critical {
  return twice(x);
}

static int recurse(int n) __reentrant {
  int here[2];
  here[0] = n;
  here[1] = n * 3;
  if (n <= 0) return by_table((uint8_t)here[1]);
  return here[0] + here[1] + recurse(n - 1);
}

static uint8_t multiply(uint8_t a, uint8_t b) {
  product = (uint16_t)(a + 300) * (uint16_t)(b + 700);
  return (uint8_t)(product + twice(a));
}

static void tally(uint8_t by) {
  ticks += by;
  sink = leaf(ticks);
}

void timer0_isr(void) __interrupt(1) {
  tally(1);
}

void main(void) {
  uint8_t i = 0;
  TMOD = 0x02;
  TH0 = 0x00;
  TL0 = 0x00;
  ET0 = 1;
  EA = 1;
  TR0 = 1;
  for (;;) {
    sink = twice(i);
    sink = by_table(i);
    sink = by_wide_table(i);
    sink = guarded(i);
    sink = (uint8_t)recurse(i & 3);
    sink = multiply(i, sink);
    i++;
  }
}
