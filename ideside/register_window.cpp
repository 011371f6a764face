/*
 * Turns the driver's register tables into lines of text and applies an edit to one item, calling
 * the function pointers in the descriptor for both.
 */
#include "ideside/register_window.h"

namespace zelkar::ide {

std::vector<RegisterLine> ReadRegisterWindow(const RegisterWindowDescriptor& window, bool refresh) {
    std::vector<RegisterLine> lines;
    if (refresh) window.format(window.items, kFormatRefreshRequest);
    for (std::uint32_t i = 0; i < window.itemCount; ++i) {
        RegisterItem& item = window.items[i];
        window.format(&item, 0);
        // Tested after the format call, so a name filled in by that call counts too.
        if (item.name[0] == '\0') continue;
        lines.push_back({item.name, item.text, item.changed != 0, item.isPc != 0});
    }
    return lines;
}

bool EditRegisterItem(const RegisterWindowDescriptor& window, const std::string& name, const std::uint8_t* value) {
    for (std::uint32_t i = 0; i < window.itemCount; ++i) {
        // Exact match, spaces and letter case included; the first item of that name wins.
        if (name == window.items[i].name) return window.apply(&window.items[i], value) != 0;
    }
    return false;
}

}  // namespace zelkar::ide
