// An object in each memory space sdcc offers and pointers to each, a
// struct, a bit, a float and a reentrant function whose locals live on the
// stack, for the debug info reader's tests. See globals.c for LINE-MARK.
#include <8051.h>

struct point {
    int x;
    unsigned char y;
    long z;
};

struct point origin = {-2, 9, 70000};
__xdata struct point far_point;
__code unsigned char table[4] = {10, 20, 30, 40};
__pdata unsigned char paged = 0x5A;
__xdata unsigned char external = 0xA5;
__idata unsigned char indirect = 0x3C;
__data unsigned char direct = 0xC3;
__bit flag;
float ratio = 1.5;
signed char small = -3;
unsigned char matrix[2][3] = {{1, 2, 3}, {4, 5, 6}};

char *to_code;
char *to_xdata;
char *to_pdata;
char *to_idata;
char *to_data;
__code unsigned char *code_ptr;
__xdata unsigned char *xdata_ptr;
__pdata unsigned char *pdata_ptr;
__idata unsigned char *idata_ptr;
__data unsigned char *data_ptr;

int scaled(int a, int b) __reentrant
{
    int product = a * b;  // LINE-MARK scaled
    return product + 1;
}

void main(void)
{
    to_code = (char *)table;  // LINE-MARK main
    to_xdata = (char *)&external;
    to_pdata = (char *)&paged;
    to_idata = (char *)&indirect;
    to_data = (char *)&direct;
    code_ptr = table;
    xdata_ptr = &external;
    pdata_ptr = &paged;
    idata_ptr = &indirect;
    data_ptr = &direct;
    flag = 1;
    far_point.x = scaled(3, 4);
    while (1) {
        P1 = direct;  // LINE-MARK main stop
    }
}
