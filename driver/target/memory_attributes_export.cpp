// AG_MemAtt: the IDE maps ranges and asks where an address's attribute word is.
#include "driver/host/driver.h"
#include "driver/host/guards.h"

namespace zelkar {

std::uint32_t Driver::AG_MemAtt(std::uint32_t code, std::uint32_t attribute, void* request) {
    if (RefusedBySessionOrRun(*this, kFeatureMemoryWhileRunning)) return kRefused;
    auto* record = static_cast<AddressRecord*>(request);
    switch (CodeOf(code)) {
        case kMemAttMap: {
            // An attribute of 0 asks for full access; otherwise the low 16 bits are the word, so
            // 0x10003 maps as 0x0003.
            const AttributeWord word =
                attribute == 0 ? (AttrExec | AttrRead | AttrWrite) : static_cast<AttributeWord>(attribute & 0xFFFF);
            shadow.MapMemory(static_cast<TargetAddress>(record->address), record->length, word);
            record->error = 0;
            break;
        }
        case kMemAttWordAddress:
            // The field carries the target address in and the host location of its word out. It
            // becomes 0 when nothing is mapped in that address's slot.
            record->address =
                reinterpret_cast<std::uintptr_t>(shadow.HandOut(static_cast<TargetAddress>(record->address)));
            break;
        // An unknown code is answered as done, with the record unchanged.
        default: return kDone;
    }
    ClosingCheck();
    return kDone;
}

}  // namespace zelkar
