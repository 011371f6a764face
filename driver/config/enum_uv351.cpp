// EnumUv351: the IDE hands over its options block at the start of a session.
#include "driver/host/driver.h"

namespace zelkar {

std::uint32_t Driver::EnumUv351(void* block, std::uint32_t code) {
    if (code != kEnumOptionsBlock) return 0;
    host.hostOptionsBlock = static_cast<std::uint8_t*>(block);
    ParseOptionString(options, block != nullptr
                                   ? reinterpret_cast<const char*>(host.hostOptionsBlock) + kOptionStringOffset
                                   : nullptr);
    return kFamily8051;
}

}  // namespace zelkar
