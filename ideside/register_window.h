// The register window as the IDE draws it from the tables the driver hands
// over (kCallbackRegisterWindow): every item formatted by the driver, and a
// typed value applied to one item. The one walk of those tables.
#pragma once

#include <zelkar/ide_records.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zelkar::ide {

struct RegisterLine {
    std::string name;  // as the driver names it ("PC  $" for the program counter)
    std::string text;  // the value as the driver formatted it
    bool changed = false;
    bool isPc = false;
};

// After a stop the first item is asked for a refresh (a new snapshot), then
// every item with a name is formatted, in table order.
std::vector<RegisterLine> ReadRegisterWindow(const RegisterWindowDescriptor& window, bool refresh);
// Types a value into the item of this name: true when the driver took it,
// false when it refused or no item has the name.
bool EditRegisterItem(const RegisterWindowDescriptor& window, const std::string& name, const std::uint8_t* value);

}  // namespace zelkar::ide
