// _Bool behind pointers and as a return type: sdcc writes their base as
// nothing ("{3}DG,:S", "{2}DF,:S"), which the .cdb reader must take. A
// struct to reach through a member offset.
#include <stdbool.h>

_Bool ready;
_Bool *readyFlag = &ready;
__xdata _Bool results[3];
struct point {
    int x;
    int y;
} where = {3, 4};
int counter = 7;

_Bool IsSet(_Bool *flag) { return *flag; }

void main(void)
{
    ready = true;
    results[1] = IsSet(readyFlag);
    counter += where.y;
    for (;;)
        ;
}
