/*
 * Forwards the IDE-side calls to the same-named members of one Driver, with arguments unchanged
 * and in the same order, and hands the results straight back. Nothing is remembered between calls
 * here: what one call leaves for the next lives in the driver, which is held by reference and must
 * outlive this object. SetPollInterval differs in that it calls nothing and writes the driver's
 * poll interval directly.
 */
#include "tests/common/instance_calls.h"

#include "driver/host/driver.h"

namespace zelkar::host {

std::uint32_t InstanceCalls::AG_Init(std::uint32_t code, void* argument) { return driver_.AG_Init(code, argument); }
std::uint32_t InstanceCalls::AG_MemAtt(std::uint32_t code, std::uint32_t attribute, void* request) {
    return driver_.AG_MemAtt(code, attribute, request);
}
std::uint32_t InstanceCalls::AG_MemAcc(std::uint32_t code, std::uint8_t* buffer, void* request, std::uint32_t count) {
    return driver_.AG_MemAcc(code, buffer, request, count);
}
std::uint32_t InstanceCalls::AG_RegAcc(std::uint32_t code, std::uint32_t item, void* value) {
    return driver_.AG_RegAcc(code, item, value);
}
std::uint32_t InstanceCalls::AG_AllReg(std::uint32_t code, void* record) { return driver_.AG_AllReg(code, record); }
std::uint32_t InstanceCalls::AG_BpInfo(std::uint32_t code, void* request) { return driver_.AG_BpInfo(code, request); }
// The one export here that returns a pointer; it is passed on as received, and nothing on this
// side frees it.
void* InstanceCalls::AG_BreakFunc(std::uint32_t code, std::uint32_t unused, void* request, void* record) {
    return driver_.AG_BreakFunc(code, unused, request, record);
}
std::uint32_t InstanceCalls::AG_GoStep(std::uint32_t code, std::uint32_t count, void* request) {
    return driver_.AG_GoStep(code, count, request);
}
std::uint32_t InstanceCalls::AG_HistFunc(std::uint32_t type, std::int32_t index, std::int32_t direction) {
    return driver_.AG_HistFunc(type, index, direction);
}
std::uint32_t InstanceCalls::AG_Serial(std::uint32_t code, std::uint32_t first, std::uint32_t second,
                                       std::uint32_t data) {
    return driver_.AG_Serial(code, first, second, data);
}
std::uint32_t InstanceCalls::DllUv3Cap(std::uint32_t code, void* record) { return driver_.DllUv3Cap(code, record); }
std::uint32_t InstanceCalls::EnumUv351(void* block, std::uint32_t code) { return driver_.EnumUv351(block, code); }
void InstanceCalls::SetPollInterval(unsigned milliseconds) {
    // Zero asks for the default: 0 stores kStatusPollMs, while 5 stores 5.
    driver_.probe.statusPollMs = milliseconds == 0 ? kStatusPollMs : milliseconds;
}

}  // namespace zelkar::host
