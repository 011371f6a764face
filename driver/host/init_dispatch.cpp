// AG_Init: the IDE's items, by group.
#include <type_traits>

#include "driver/host/driver.h"

namespace zelkar {
namespace {

// Handed to the host by item 0x0308; the host calls it without context.
void ZK_CDECL UpdateExtensionDialogsThunk() {
    if (Driver* driver = CallbackDriver()) driver->UpdateExtensionDialogs();
}

template <typename T>
T FromArgument(void* argument) {
    if constexpr (std::is_pointer_v<T>) {
        return static_cast<T>(argument);
    } else {
        return static_cast<T>(reinterpret_cast<std::uintptr_t>(argument));
    }
}

}  // namespace

std::uint32_t Driver::AG_Init(std::uint32_t code, void* argument) {
    const std::uint32_t item = code & 0xFFFF;
    std::uint32_t result = 0;
    switch (item >> 8) {
        case 0x01: result = StartSession(); break;
        case 0x02:
            if (item >= 0x0201 && item <= 0x0207) result = (featureBits >> (item - 0x0201)) & 1;
            break;
        case 0x03:
            switch (item) {
                case 0x0307:
                    SetCallbackDriver(this);
                    *FromArgument<void**>(argument) = extensionMenu.entries;
                    break;
                case 0x0308:
                    SetCallbackDriver(this);
                    *FromArgument<void**>(argument) = reinterpret_cast<void*>(&UpdateExtensionDialogsThunk);
                    break;
                case 0x0309: host.activeDialogCell = FromArgument<std::uintptr_t*>(argument); break;
                case 0x030A: host.hostWindow = FromArgument<std::uintptr_t>(argument); break;
                case 0x030E: host.breakpointListCell = FromArgument<BreakpointRecord**>(argument); break;
                case 0x030F: host.hostPcCell = FromArgument<std::uint32_t*>(argument); break;
                case 0x0311: host.hostMessage = FromArgument<std::uint32_t>(argument); break;
                case 0x0312: host.hostCallback = reinterpret_cast<HostCallback>(argument); break;
                case 0x0313: result = flash.PrepareDownload(); break;
                case 0x0314: result = flash.RunDownload(); break;
                default: break;  // 0x030B is accepted and ignored
            }
            break;
        case 0x04:
            if (item == 0x040C) EndSession();
            if (item == 0x040D) ResetTargetItem();
            break;
        default: break;
    }
    ClosingCheck();
    return result;
}

}  // namespace zelkar
