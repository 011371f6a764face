// Exports whose work arrives with run control, breakpoints and the settings
// dialogs. Until then each applies its guard and closing check and
// answers what it answers for a request it has nothing to do for.
#include "driver/host/driver.h"
#include "driver/host/guards.h"

namespace zelkar {

namespace {
constexpr std::uint32_t kNoAttributeWord = 0x80000000u;
}  // namespace

std::uint32_t Driver::AG_BpInfo(std::uint32_t code, void*) {
    if (RefusedBySession(*this)) return 0;
    const std::uint32_t kind = code & 0xFFFF;
    if (kind == 5 || kind == 6) return 0;  // nothing marked, nothing counted
    return kNoAttributeWord;
}

void* Driver::AG_BreakFunc(std::uint32_t, std::uint32_t, void*, void*) { return nullptr; }

std::uint32_t Driver::AG_GoStep(std::uint32_t code, std::uint32_t, void*) {
    if (RefusedBySession(*this)) return 0;
    const std::uint32_t kind = code & 0xFFFF;
    if (kind >= 1 && kind <= 4) {
        history.historyCount = 0;
        ClosingCheck();
    }
    return 0;
}

std::uint32_t Driver::DllUv3Cap(std::uint32_t, void*) { return 0; }

}  // namespace zelkar
