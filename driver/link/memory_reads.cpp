// The five memory reads: one request, then up to four 64-byte answers copied
// out of the receive buffer, all under the link lock.
#include <cstring>
#include <string>

#include "driver/link/probe_commands.h"

namespace zelkar {

ProbeResult ProbeCommands::ReadMemoryBlock(ReadKind kind, std::uint8_t* destination, TargetAddress address,
                                           std::uint32_t length) {
    // Indexed by the numeric value of ReadKind, so the order must follow that enum; the wire codes
    // run differently (Code is 0x0B, Data 0x07).
    static constexpr ProbeCommand kCommands[] = {ProbeCommand::Code, ProbeCommand::Data, ProbeCommand::Idata,
                                                 ProbeCommand::Sfr, ProbeCommand::Xdata};
    // receiveBuffer holds 256 bytes and readAnswerBlocks stops after four reports, so a longer
    // length would make the copy below run past the buffer.
    if (length > 256) length = 256;
    // Without the lock receiveBuffer may be changing under another thread, so this exit copies
    // nothing, not even for an SFR read.
    if (!link_.acquireLink()) return ProbeResult::NoLock;
    ProbeResult result = ProbeResult::Done;
    bool copyOut = true;
    if (!link_.DeviceOpen()) {
        result = ProbeResult::NoDevice;
        copyOut = (kind == ReadKind::Sfr);  // only the SFR read hands back what the buffer holds
    } else {
        // Rounds up to whole 64-byte reports: length 100 gives 163 / 64 = 2 blocks, so 128 bytes
        // are requested and 100 copied. Length 0 still sends a request, with count 0.
        const unsigned blocks = (length + 63) / 64;
        if (!link_.sendRequest(RequestClass::ReadBlocks, kCommands[static_cast<int>(kind)],
                               static_cast<std::uint16_t>(address & 0xFFFF), static_cast<std::uint16_t>(64 * blocks))) {
            result = ProbeResult::NotWritten;
            if (kind == ReadKind::Code) {
                link_.appendErrorLog("ReadCode 01 error:lastError " + std::to_string(link_.lastError) + "\r\n");
            } else if (kind == ReadKind::Data) {
                link_.appendErrorLog("ReadData error:lastError " + std::to_string(link_.lastError) + "\r\n");
            }
        } else if (!link_.readAnswerBlocks(blocks)) {
            // Blocks read before the failing one are already in receiveBuffer, so the copy can mix
            // fresh bytes with stale ones.
            result = ProbeResult::NotAnswered;
            if (kind == ReadKind::Code) {
                link_.appendErrorLog("ReadCode 02 error: lastError " + std::to_string(link_.lastError) +
                                     ". line:1122\r\n");
            }
        }
    }
    // After a failure these bytes are stale; the caller gets the status with them.
    if (copyOut && destination != nullptr) std::memcpy(destination, link_.receiveBuffer.data(), length);
    // Released only after the copy, because another thread's read would overwrite the shared
    // receiveBuffer.
    link_.releaseLink();
    return result;
}

ProbeResult ProbeCommands::ReadCode(std::uint8_t* d, TargetAddress a, std::uint32_t n) {
    return ReadMemoryBlock(ReadKind::Code, d, a, n);
}
ProbeResult ProbeCommands::ReadData(std::uint8_t* d, TargetAddress a, std::uint32_t n) {
    return ReadMemoryBlock(ReadKind::Data, d, a, n);
}
ProbeResult ProbeCommands::ReadIdata(std::uint8_t* d, TargetAddress a, std::uint32_t n) {
    return ReadMemoryBlock(ReadKind::Idata, d, a, n);
}
ProbeResult ProbeCommands::ReadSfr(std::uint8_t* d, TargetAddress a, std::uint32_t n) {
    return ReadMemoryBlock(ReadKind::Sfr, d, a, n);
}
ProbeResult ProbeCommands::ReadXdata(std::uint8_t* d, TargetAddress a, std::uint32_t n) {
    return ReadMemoryBlock(ReadKind::Xdata, d, a, n);
}

}  // namespace zelkar
