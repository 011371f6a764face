/*
 * Passes texts, message boxes and callback requests to the host, reading the window, message
 * number and callback from HostCells at each call, so a cell set later takes effect at once.
 */
#include "driver/host/host_window_channel.h"

namespace zelkar {

void HostWindowChannel::Output(const char* text) {
    const std::uintptr_t kind = flags_.debugModeEntered ? kMessageOutputDebugMode : kMessageOutput;
    platform_.sendMessage(host_.hostWindow, host_.hostMessage, kind, reinterpret_cast<std::intptr_t>(text));
}

int HostWindowChannel::Box(const char* text, const char* caption, unsigned style) {
    return platform_.messageBox(host_.hostWindow, text, caption, style);
}

// Without a callback the answer is 0, which callers cannot tell from a host that returned 0.
std::intptr_t HostWindowChannel::CallHost(std::uint32_t code, void* pointer) {
    return host_.hostCallback != nullptr ? host_.hostCallback(code, pointer) : 0;
}

}  // namespace zelkar
