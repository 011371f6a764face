// AG_MemAcc: memory windows, watches and code views read every space and
// write CODE (target_memory.h does the work).
#include "driver/host/driver.h"
#include "driver/host/guards.h"

namespace zelkar {

std::uint32_t Driver::AG_MemAcc(std::uint32_t code, std::uint8_t* buffer, void* request, std::uint32_t count) {
    if (RefusedBySessionOrRun(*this, kFeatureMemoryWhileRunning)) return kRefused;
    // Without a host window the request ends here as done: neither the buffer nor the record's
    // error word is touched.
    if (host.hostWindow == 0) return kDone;
    auto* record = static_cast<AddressRecord*>(request);
    const auto address = static_cast<TargetAddress>(record->address);
    // Serves the two code requests, which address CODE whatever space the record names; plain
    // reads and writes keep the record's own space.
    const TargetAddress asCode = CodeAddress(address);
    std::uint32_t status;
    bool reading;
    switch (CodeOf(code)) {
        case kMemRead:
            status = memory.Read(address, buffer, count);
            reading = true;
            break;
        case kMemWrite:
            status = memory.Write(address, buffer, count);
            reading = false;
            break;
        case kMemWriteCode:
            status = memory.Write(asCode, buffer, count);
            reading = false;
            break;
        case kMemReadCode:
            status = memory.Read(asCode, buffer, count);
            reading = true;
            break;
        // Leaves before the record is touched, so its error word keeps what the caller put there.
        default: return kUnknownCode;
    }
    // Stored on success too, so a 0 replaces an error left from an earlier request.
    record->error = status;
    ClosingCheck();
    if (status == 0) return kDone;
    return reading ? kReadFailed : kWriteFailed;
}

}  // namespace zelkar
