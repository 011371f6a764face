#include "driver/target/target_memory.h"

#include <algorithm>

namespace zelkar {

namespace {
constexpr std::uint32_t kBlockSize = 256;
constexpr std::uint32_t kNotWritable = 1;  // the error word of a write the probe cannot make

bool IsInternalRam(std::uint8_t space) { return space == kSpaceData || space == kSpaceIdata; }
}  // namespace

// A request fails when any block fails; the first failure is the one
// reported, so an early failed block is not hidden by later good ones.
std::uint32_t TargetMemory::Read(TargetAddress start, std::uint8_t* destination, std::uint32_t count) {
    std::uint32_t status = 0;
    TargetAddress address = start;
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t block = std::min(count - done, kBlockSize);
        std::uint8_t* into = destination + done;
        const std::uint8_t space = SpaceOf(address);
        ProbeResult result;
        if (space == kSpaceXdata || space == kSpacePdata) {
            result = probe_.ReadXdata(into, address, block);
        } else if (IsInternalRam(space)) {
            // 8-bit spaces end at 0xFF: the rest of the block is left as it was.
            const std::uint32_t offset = address & 0xFF;
            const std::uint32_t length = offset + block <= 256 ? block : 256 - offset;
            const TargetAddress cut = SpaceAddress(space, offset);
            if (space == kSpaceIdata) {
                result = probe_.ReadIdata(into, cut, length);
            } else if (offset >= 0x80) {
                result = probe_.ReadSfr(into, cut, length);
            } else {
                result = probe_.ReadData(into, cut, length);
            }
        } else {
            result = probe_.ReadCode(into, address, block);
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
std::uint32_t TargetMemory::Write(TargetAddress start, const std::uint8_t* source, std::uint32_t count) {
    if (count == 0) return start;  // nothing sent; the address stands as the status
    if (SpaceOf(start) != kSpaceCode) {
        cannotWrite_.Say();
        shadow_.InvalidateShadow(start, count);
        return kNotWritable;
    }
    std::uint32_t status = 0;
    TargetAddress address = start;
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t block = std::min(count - done, kBlockSize);
        const ProbeResult result = probe_.WriteCode(source != nullptr ? source + done : nullptr, address, block);
        if (status == 0) status = StatusWord(result);
        done += block;
        address += block;
    }
    if (status != 0) {
        shadow_.InvalidateShadow(start, count);
    } else if (source != nullptr) {
        shadow_.MarkWritten(start, count);
    }
    return status;
}

}  // namespace zelkar
