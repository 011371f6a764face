// The five memory reads: one request, then up to four 64-byte answers copied
// out of the receive buffer, all under the link lock.
#include <cstring>
#include <string>

#include "driver/host/driver.h"

namespace zelkar {

int ProbeCommands::ReadMemoryBlock(ReadKind kind, std::uint8_t* destination, TargetAddress address,
                                   std::uint32_t length) {
    static constexpr ProbeCommand kCommands[] = {ProbeCommand::Code, ProbeCommand::Data, ProbeCommand::Idata,
                                                 ProbeCommand::Sfr, ProbeCommand::Xdata};
    ProbeLink& link = driver_.link;
    if (length > 256) length = 256;
    if (!link.acquireLink()) return 1;
    int result = 0;
    bool copyOut = true;
    if (!link.DeviceOpen()) {
        result = 1;
        copyOut = (kind == ReadKind::Sfr);  // only the SFR read hands back what the buffer holds
    } else {
        const unsigned blocks = (length + 63) / 64;
        if (!link.sendRequest(RequestClass::ReadBlocks, kCommands[static_cast<int>(kind)],
                              static_cast<std::uint16_t>(address & 0xFFFF), static_cast<std::uint16_t>(64 * blocks))) {
            result = 1;
            if (kind == ReadKind::Code) {
                link.appendErrorLog("ReadCode 01 error:lastError " + std::to_string(link.lastError) + "\r\n");
            } else if (kind == ReadKind::Data) {
                link.appendErrorLog("ReadData error:lastError " + std::to_string(link.lastError) + "\r\n");
            }
        } else if (!link.readAnswerBlocks(blocks)) {
            result = 1;
            if (kind == ReadKind::Code) {
                link.appendErrorLog("ReadCode 02 error: lastError " + std::to_string(link.lastError) +
                                    ". line:1122\r\n");
            }
        }
    }
    // After a failure these bytes are stale; the caller gets the status with them.
    if (copyOut && destination != nullptr) std::memcpy(destination, link.receiveBuffer.data(), length);
    link.releaseLink();
    return result;
}

int ProbeCommands::ReadCode(std::uint8_t* d, TargetAddress a, std::uint32_t n) {
    return ReadMemoryBlock(ReadKind::Code, d, a, n);
}
int ProbeCommands::ReadData(std::uint8_t* d, TargetAddress a, std::uint32_t n) {
    return ReadMemoryBlock(ReadKind::Data, d, a, n);
}
int ProbeCommands::ReadIdata(std::uint8_t* d, TargetAddress a, std::uint32_t n) {
    return ReadMemoryBlock(ReadKind::Idata, d, a, n);
}
int ProbeCommands::ReadSfr(std::uint8_t* d, TargetAddress a, std::uint32_t n) {
    return ReadMemoryBlock(ReadKind::Sfr, d, a, n);
}
int ProbeCommands::ReadXdata(std::uint8_t* d, TargetAddress a, std::uint32_t n) {
    return ReadMemoryBlock(ReadKind::Xdata, d, a, n);
}

}  // namespace zelkar
