/*
 * Passes a session's requests straight on to the driver library's global functions: each method
 * hands over its arguments unchanged and returns what the library answers. Nothing is kept,
 * checked or converted here, so request records and buffers stay the caller's, and whatever the
 * library writes into them is seen there directly.
 */
#include "ideside/library_calls.h"

#include <zelkar/zelkar.h>
#include <zelkar/zelkar_native.h>

namespace zelkar::ide {

// The leading :: is needed here and in the methods below: each bears the name of the function it
// calls, and without it the call would find the method itself and recurse without end.
std::uint32_t LibraryCalls::AG_Init(std::uint32_t code, void* argument) { return ::AG_Init(code, argument); }
std::uint32_t LibraryCalls::AG_MemAtt(std::uint32_t code, std::uint32_t attribute, void* request) {
    return ::AG_MemAtt(code, attribute, request);
}
std::uint32_t LibraryCalls::AG_MemAcc(std::uint32_t code, std::uint8_t* buffer, void* request, std::uint32_t count) {
    return ::AG_MemAcc(code, buffer, request, count);
}
std::uint32_t LibraryCalls::AG_RegAcc(std::uint32_t code, std::uint32_t item, void* value) {
    return ::AG_RegAcc(code, item, value);
}
std::uint32_t LibraryCalls::AG_AllReg(std::uint32_t code, void* record) { return ::AG_AllReg(code, record); }
std::uint32_t LibraryCalls::AG_BpInfo(std::uint32_t code, void* request) { return ::AG_BpInfo(code, request); }
void* LibraryCalls::AG_BreakFunc(std::uint32_t code, std::uint32_t unused, void* request, void* record) {
    return ::AG_BreakFunc(code, unused, request, record);
}
std::uint32_t LibraryCalls::AG_GoStep(std::uint32_t code, std::uint32_t count, void* request) {
    return ::AG_GoStep(code, count, request);
}
std::uint32_t LibraryCalls::AG_HistFunc(std::uint32_t type, std::int32_t index, std::int32_t direction) {
    return ::AG_HistFunc(type, index, direction);
}
std::uint32_t LibraryCalls::AG_Serial(std::uint32_t code, std::uint32_t first, std::uint32_t second,
                                      std::uint32_t data) {
    return ::AG_Serial(code, first, second, data);
}
std::uint32_t LibraryCalls::DllUv3Cap(std::uint32_t code, void* record) { return ::DllUv3Cap(code, record); }
std::uint32_t LibraryCalls::EnumUv351(void* block, std::uint32_t code) { return ::EnumUv351(block, code); }
// The library's function has another name here, so no :: is needed to reach it.
void LibraryCalls::SetPollInterval(unsigned milliseconds) { zelkar_set_poll_interval(milliseconds); }

}  // namespace zelkar::ide
