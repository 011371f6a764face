// The twelve C exports: each forwards to the library's driver object and
// keeps C++ exceptions from crossing into the host.
#include <zelkar/zelkar.h>

#include "driver/config/tevrin_app.h"
#include "driver/host/driver.h"

namespace zelkar {
// One per library, made when it loads.
CTevrinApp theApp;

// Built on the first call of this function, and the language makes that safe for threads arriving
// together: they get one driver. If the constructor throws, the static stays unbuilt and the next
// call tries again.
Driver& LibraryDriver() {
    static Driver driver(DefaultPlatform());
    return driver;
}
}  // namespace zelkar

using zelkar::LibraryDriver;

namespace {
// The LibraryDriver lookup is inside each lambda, so an exception from building the driver is
// caught here as well. Callers spell out Result because deducing it from a literal such as 1 would
// give int instead of the export's own return type.
template <typename Result, typename Call>
Result Guarded(Result onFailure, Call call) noexcept {
    try {
        return call();
    } catch (...) {
        return onFailure;
    }
}
}  // namespace

extern "C" {

// A caught exception answers 1, the value the download items also use for failure; 0 would look
// like an item that was carried out.
uint32_t ZELKAR_CALL AG_Init(uint32_t code, void* argument) {
    return Guarded<uint32_t>(1, [&] { return LibraryDriver().AG_Init(code, argument); });
}
uint32_t ZELKAR_CALL AG_MemAtt(uint32_t code, uint32_t attribute, void* request) {
    return Guarded<uint32_t>(1, [&] { return LibraryDriver().AG_MemAtt(code, attribute, request); });
}
uint32_t ZELKAR_CALL AG_MemAcc(uint32_t code, uint8_t* buffer, void* request, uint32_t count) {
    return Guarded<uint32_t>(1, [&] { return LibraryDriver().AG_MemAcc(code, buffer, request, count); });
}
uint32_t ZELKAR_CALL AG_RegAcc(uint32_t code, uint32_t item, void* value) {
    return Guarded<uint32_t>(1, [&] { return LibraryDriver().AG_RegAcc(code, item, value); });
}
uint32_t ZELKAR_CALL AG_AllReg(uint32_t code, void* record) {
    return Guarded<uint32_t>(1, [&] { return LibraryDriver().AG_AllReg(code, record); });
}
uint32_t ZELKAR_CALL AG_BpInfo(uint32_t code, void* request) {
    return Guarded<uint32_t>(0, [&] { return LibraryDriver().AG_BpInfo(code, request); });
}
void* ZELKAR_CALL AG_BreakFunc(uint32_t code, uint32_t unused, void* request, void* record) {
    return Guarded<void*>(nullptr, [&] { return LibraryDriver().AG_BreakFunc(code, unused, request, record); });
}
uint32_t ZELKAR_CALL AG_GoStep(uint32_t code, uint32_t count, void* request) {
    return Guarded<uint32_t>(0, [&] { return LibraryDriver().AG_GoStep(code, count, request); });
}
// An exception answers 0, the same as an empty history or an unknown type, so the host just sees
// no trace.
uint32_t ZELKAR_CALL AG_HistFunc(uint32_t type, int32_t index, int32_t direction) {
    return Guarded<uint32_t>(0, [&] { return LibraryDriver().AG_HistFunc(type, index, direction); });
}
// Driver::AG_Serial returns 0 on every path, so the fallback value adds no new answer for the host
// to handle.
uint32_t ZELKAR_CALL AG_Serial(uint32_t code, uint32_t first, uint32_t second, uint32_t data) {
    return Guarded<uint32_t>(0, [&] { return LibraryDriver().AG_Serial(code, first, second, data); });
}
uint32_t ZELKAR_CALL DllUv3Cap(uint32_t code, void* record) {
    return Guarded<uint32_t>(0, [&] { return LibraryDriver().DllUv3Cap(code, record); });
}
uint32_t ZELKAR_CALL EnumUv351(void* block, uint32_t code) {
    return Guarded<uint32_t>(0, [&] { return LibraryDriver().EnumUv351(block, code); });
}

}  // extern "C"

#ifndef _WIN32
#include <zelkar/zelkar_native.h>

// Host programs of the native library only: the DLL keeps what the IDE expects.
extern "C" ZELKAR_API void zelkar_set_poll_interval(unsigned milliseconds) {
    // Zero selects the default kStatusPollMs rather than an interval of zero. The lookup builds
    // the driver if need be, so a host program may set the interval before its first AG_ call.
    LibraryDriver().probe.statusPollMs = milliseconds == 0 ? zelkar::kStatusPollMs : milliseconds;
}
#endif
