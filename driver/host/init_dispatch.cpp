// AG_Init: the IDE's items, by group.
#include <type_traits>

#include "driver/host/driver.h"

namespace zelkar {
namespace {

// Handed to the host by kInitUpdateFunction; the host calls it without context.
void ZK_CDECL UpdateExtensionDialogsThunk() {
    if (Driver* driver = CallbackDriver()) driver->UpdateExtensionDialogs();
}

// Pointers are cast directly, while integers pass through uintptr_t and are then narrowed, so on a
// 64-bit build a 32-bit cell such as hostMessage keeps the low half of the argument.
template <typename T>
T FromArgument(void* argument) {
    if constexpr (std::is_pointer_v<T>) {
        return static_cast<T>(argument);
    } else {
        return static_cast<T>(reinterpret_cast<std::uintptr_t>(argument));
    }
}

}  // namespace

// The group picks the branch and the item the action within it. The result stays 0 for items that
// only store a cell and for unknown ones.
std::uint32_t Driver::AG_Init(std::uint32_t code, void* argument) {
    const std::uint32_t item = CodeOf(code);
    std::uint32_t result = 0;
    switch (InitGroupOf(item)) {
        case kInitGroupSession: result = StartSession(); break;
        case kInitGroupFeatures:
            if (item >= kInitFirstFeature && item <= kInitLastFeature) {
                // The item's distance from kInitFirstFeature is its bit number: the third feature
                // shifts featureBits right by 2 and keeps the lowest bit. The range test comes
                // first because another item could give an invalid shift count.
                result = (featureBits >> (item - kInitFirstFeature)) & 1;
            }
            break;
        case kInitGroupCells:
            switch (item) {
                case kInitExtensionMenu:
                    // The functions in the table look up their driver through CallbackDriver, so
                    // this driver has to be registered before the host can call them.
                    SetCallbackDriver(this);
                    *FromArgument<void**>(argument) = extensionMenu.entries;
                    break;
                case kInitUpdateFunction:
                    SetCallbackDriver(this);
                    *FromArgument<void**>(argument) = reinterpret_cast<void*>(&UpdateExtensionDialogsThunk);
                    break;
                case kInitActiveDialogCell: host.activeDialogCell = FromArgument<std::uintptr_t*>(argument); break;
                case kInitHostWindow: host.hostWindow = FromArgument<std::uintptr_t>(argument); break;
                case kInitBreakpointList: host.breakpointListCell = FromArgument<BreakpointRecord**>(argument); break;
                case kInitPcCell: host.hostPcCell = FromArgument<std::uint32_t*>(argument); break;
                case kInitHostMessage: host.hostMessage = FromArgument<std::uint32_t>(argument); break;
                // A void pointer cannot become a function pointer through static_cast, so this
                // cell does not go through FromArgument.
                case kInitHostCallback: host.hostCallback = reinterpret_cast<HostCallback>(argument); break;
                case kInitPrepareDownload: result = flash.PrepareDownload(); break;
                case kInitRunDownload: result = flash.RunDownload(); break;
                default: break;  // kInitIgnored among them
            }
            break;
        case kInitGroupClosing:
            if (item == kInitEndSession) EndSession();
            if (item == kInitResetTarget) ResetTargetItem();
            break;
        default: break;
    }
    // Reached after the item's work in every group. The result is already fixed, so a session that
    // closed meanwhile does not alter the answer.
    ClosingCheck();
    return result;
}

}  // namespace zelkar
