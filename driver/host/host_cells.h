// What the IDE hands over through AG_Init's cell items and EnumUv351.
// The driver does not check them; the IDE gives its window, message and
// callback before the session starts.
#pragma once

#include <cstdint>

#include <zelkar/ide_records.h>

namespace zelkar {

struct HostCells {
    std::uintptr_t hostWindow = 0;  // owner of every message box
    std::uint32_t hostMessage = 0;  // registered message number
    HostCallback hostCallback = nullptr;
    BreakpointRecord** breakpointListCell = nullptr;  // the IDE's list head variable
    std::uint32_t* hostPcCell = nullptr;              // receives the PC after a stop
    std::uintptr_t* activeDialogCell = nullptr;       // the active modeless dialog, or 0
    std::uint8_t* hostOptionsBlock = nullptr;         // option string at +1300
};

}  // namespace zelkar
