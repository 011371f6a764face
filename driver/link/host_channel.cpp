/*
 * Formats into a stack buffer and passes it to Output, which must copy text it keeps.
 */
#include "driver/link/host_channel.h"

#include <cstdio>

namespace zelkar {

void HostChannel::Print(const char* format, ...) {
    char text[2048];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    Output(text);
}

}  // namespace zelkar
