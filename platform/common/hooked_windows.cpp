/*
 * Passes message boxes and window messages to the host's hooks, with a fixed answer for each hook
 * that is not set. The hooks are copied under the lock and called after it is released, so a hook
 * may open another box or replace the hooks without a deadlock.
 */
#include "platform/common/hooked_windows.h"

#include <cstdio>
#include <string>

#include "platform/common/gbk_text.h"

namespace zelkar {

void HookedWindows::SetHooks(const ZelkarWindowHooks* hooks) {
    std::lock_guard lock(mutex_);
    // Copies the whole structure, so the caller's own may go away afterwards; what context points
    // to must last as long as hooks can run.
    hooks_ = hooks != nullptr ? *hooks : ZelkarWindowHooks{};
}

ZelkarWindowHooks HookedWindows::Current() {
    std::lock_guard lock(mutex_);
    return hooks_;
}

int HookedWindows::MessageBox(std::uintptr_t owner, const char* text, const char* caption, unsigned style) {
    const ZelkarWindowHooks hooks = Current();
    if (hooks.messageBox != nullptr) return hooks.messageBox(hooks.context, owner, text, caption, style);
    // Null is replaced first because a std::string cannot be built from it.
    std::fprintf(stderr, "[%s] %s\n", GbkToUtf8(caption != nullptr ? caption : "").c_str(),
                 GbkToUtf8(text != nullptr ? text : "").c_str());
    return ZELKAR_ANSWER_OK;
}

void HookedWindows::PostMessage(std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) {
    const ZelkarWindowHooks hooks = Current();
    if (hooks.postMessage != nullptr) hooks.postMessage(hooks.context, window, message, wParam, lParam);
}

std::intptr_t HookedWindows::SendMessage(std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam,
                                         std::intptr_t lParam) {
    const ZelkarWindowHooks hooks = Current();
    if (hooks.sendMessage != nullptr) return hooks.sendMessage(hooks.context, window, message, wParam, lParam);
    return 0;
}

}  // namespace zelkar
