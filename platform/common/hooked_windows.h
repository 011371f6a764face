// The host's windows on a platform without windows: message boxes and window
// messages go to hooks a host program registers. With no hook, a box's text
// goes to standard error and the box answers OK at once; messages are dropped.
#pragma once

#include <zelkar/zelkar_native.h>

#include <cstdint>
#include <mutex>

namespace zelkar {

class HookedWindows {
public:
    void SetHooks(const ZelkarWindowHooks* hooks);
    int MessageBox(std::uintptr_t owner, const char* text, const char* caption, unsigned style);
    void PostMessage(std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
    std::intptr_t SendMessage(std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam);

private:
    ZelkarWindowHooks Current();
    std::mutex mutex_;
    ZelkarWindowHooks hooks_{};
};

}  // namespace zelkar
