// AG_MemAcc: memory windows, watches and code views read every space and
// write CODE, XDATA and PDATA, in blocks of at most 256 bytes.
#include <algorithm>

#include "driver/host/driver.h"
#include "driver/host/guards.h"

namespace zelkar {

namespace {
constexpr std::uint32_t kBlockSize = 256;
constexpr std::uint32_t kNotWritable = 1;  // the error word of a write the probe cannot make

bool IsInternalRam(std::uint8_t space) { return space == kSpaceData || space == kSpaceIdata; }
}  // namespace

// A request fails when any block fails; the first failure is the one
// reported, so an early failed block is not hidden by later good ones.
std::uint32_t Driver::ReadMemory(TargetAddress start, std::uint8_t* destination, std::uint32_t count) {
    std::uint32_t status = 0;
    TargetAddress address = start;
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t block = std::min(count - done, kBlockSize);
        std::uint8_t* into = destination + done;
        const std::uint8_t space = SpaceOf(address);
        ProbeResult result;
        if (space == kSpaceXdata || space == kSpacePdata) {
            result = probe.ReadXdata(into, address, block);
        } else if (IsInternalRam(space)) {
            // 8-bit spaces end at 0xFF: the rest of the block is left as it was.
            const std::uint32_t offset = address & 0xFF;
            const std::uint32_t length = offset + block <= 256 ? block : 256 - offset;
            const TargetAddress cut = SpaceAddress(space, offset);
            if (space == kSpaceIdata) {
                result = probe.ReadIdata(into, cut, length);
            } else if (offset >= 0x80) {
                result = probe.ReadSfr(into, cut, length);
            } else {
                result = probe.ReadData(into, cut, length);
            }
        } else {
            result = probe.ReadCode(into, address, block);
        }
        if (status == 0) status = StatusWord(result);
        done += block;
        address += block;
    }
    return status;
}

// Only CODE reaches the target: the probe has no write for XDATA, PDATA or
// the internal RAM (its one write lands in code memory), so a write there
// fails instead of changing the program or claiming a value the target does
// not hold.
std::uint32_t Driver::WriteMemory(TargetAddress start, const std::uint8_t* source, std::uint32_t count) {
    if (count == 0) return start;  // nothing sent; the address stands as the status
    if (SpaceOf(start) != kSpaceCode) {
        SayCannotWriteData();
        shadow.InvalidateShadow(start, count);
        return kNotWritable;
    }
    std::uint32_t status = 0;
    TargetAddress address = start;
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t block = std::min(count - done, kBlockSize);
        const ProbeResult result = probe.WriteCode(source != nullptr ? source + done : nullptr, address, block);
        if (status == 0) status = StatusWord(result);
        done += block;
        address += block;
    }
    if (status != 0) {
        shadow.InvalidateShadow(start, count);
    } else if (source != nullptr) {
        shadow.MarkWritten(start, count);
    }
    return status;
}

void Driver::SayCannotWriteData() {
    if (flags.toldCannotWrite.exchange(true)) return;
    hostChannel.Print("This probe cannot write data memory or registers.\n");
}

std::uint32_t Driver::AG_MemAcc(std::uint32_t code, std::uint8_t* buffer, void* request, std::uint32_t count) {
    if (RefusedBySessionOrRun(*this, kFeatureMemoryWhileRunning)) return kRefused;
    if (host.hostWindow == 0) return kDone;
    auto* record = static_cast<AddressRecord*>(request);
    const auto address = static_cast<TargetAddress>(record->address);
    const TargetAddress asCode = CodeAddress(address);
    std::uint32_t status;
    bool reading;
    switch (CodeOf(code)) {
        case kMemRead:
            status = ReadMemory(address, buffer, count);
            reading = true;
            break;
        case kMemWrite:
            status = WriteMemory(address, buffer, count);
            reading = false;
            break;
        case kMemWriteCode:
            status = WriteMemory(asCode, buffer, count);
            reading = false;
            break;
        case kMemReadCode:
            status = ReadMemory(asCode, buffer, count);
            reading = true;
            break;
        default: return kUnknownCode;
    }
    record->error = status;
    ClosingCheck();
    if (status == 0) return kDone;
    return reading ? kReadFailed : kWriteFailed;
}

}  // namespace zelkar
