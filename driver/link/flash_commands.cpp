// Code flash on the probe: identify and erase, memory writes, and the image
// transfer with its CRC check.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driver/link/crc16_xmodem.h"
#include "driver/link/probe_commands.h"

namespace zelkar {

namespace {
const char kNotSupported[] = "Programming failed. This device is not supported";

struct ChipGeometry {
    std::uint32_t pageSize;
    std::uint32_t flashSize;
};

// An identity EraseFlash refused never reaches a download normally; should
// one arrive anyway, the larger chip's geometry keeps the image in bounds.
ChipGeometry GeometryOf(std::uint16_t chipId) {
    if (chipId == kChip5C13) return {64, 8192};
    return {128, 32768};
}
}  // namespace

// Sets chipId, which FlashSize and TransferImage choose their geometry by. EraseFlash already
// holds the link lock when it calls this, so the lock must let the same thread take it again.
ProbeResult ProbeCommands::IdentifyChip() {
    LinkGuard guard(link_);
    const ProbeResult asked =
        !guard.Held()         ? ProbeResult::NoLock
        : !link_.DeviceOpen() ? ProbeResult::NoDevice
        : link_.sendRequest(RequestClass::Query, ProbeCommand::Chip, ChipIdentify, kQueryAnswerLength)
            ? ProbeResult::Done
            : ProbeResult::NotWritten;
    // A question that never went out leaves chipId as it was; only an answer that could not be
    // read clears it.
    if (asked != ProbeResult::Done) {
        host_.Print("*** Error: %s\n", kNotSupported);
        return asked;
    }
    HidReport answer{};
    // An identity that could not be read is no identity: chipId becomes 0.
    chipId = link_.readAnswer(answer.data()) ? AnswerWord(answer.data()) : 0;
    if (chipId != kChip4820 && chipId != kChip5C13) {
        host_.Print("*** Error: %s\n", kNotSupported);
        return ProbeResult::Refused;
    }
    return ProbeResult::Done;
}

ProbeResult ProbeCommands::EraseChip() {
    LinkGuard guard(link_);
    if (!guard.Held()) return ProbeResult::NoLock;
    // The protocol has no erase acknowledgement: nothing to wait for.
    const bool sent = link_.DeviceOpen() && link_.sendRequest(RequestClass::Control, ProbeCommand::Chip, ChipErase, 0);
    // Done even when the request failed. 0xFF is what erased flash reads as, so gaps between the
    // image's records are transferred as blank bytes.
    image_.fill(0xFF);
    // imageCrc alone outlives the reset of the verify state.
    const std::uint16_t keptCrc = verify.imageCrc;
    verify = VerifyState{};
    verify.imageCrc = keptCrc;
    if (!sent) {
        host_.Print("*** Error: %s\n", "Flash Erase failed.");
        return ProbeResult::NotWritten;
    }
    host_.Print("Flash Erase Done.\n");
    return ProbeResult::Done;
}

ProbeResult ProbeCommands::EraseFlash(bool erase) {
    // Held across both steps, so no other thread's exchange comes between identifying and erasing.
    // Without erase, the call still refreshes chipId.
    LinkGuard guard(link_);
    const ProbeResult identified = IdentifyChip();
    if (identified != ProbeResult::Done || !erase) return identified;
    return EraseChip();
}

ProbeResult ProbeCommands::WriteCode(const std::uint8_t* source, TargetAddress address, std::uint32_t length) {
    LinkGuard guard(link_);
    if (!guard.Held()) return ProbeResult::NoLock;
    if (!link_.DeviceOpen()) return ProbeResult::NoDevice;
    if (!link_.sendRequest(RequestClass::WriteData, ProbeCommand::Code, static_cast<std::uint16_t>(address & 0xFFFF),
                           static_cast<std::uint16_t>(length & 0xFFFF))) {
        link_.appendErrorLog("WriteCode error lastError: " + std::to_string(link_.lastError) + "\r\n");
        return ProbeResult::NotWritten;
    }
    // Data travels in whole 64-byte blocks: a length of 100 gives 2 blocks, the last 28 bytes
    // zero, while the request above carries 100 itself. A null source sends zeros only.
    const unsigned blocks = (length + 63) / 64;
    std::vector<std::uint8_t> staged(64 * static_cast<std::size_t>(blocks), 0x00);
    if (length > 0 && source != nullptr) std::memcpy(staged.data(), source, length);
    if (!link_.sendDataBlocks(staged.data(), blocks)) {
        link_.appendErrorLog("WriteCode error \r\n");
        return ProbeResult::NotWritten;
    }
    return ProbeResult::Done;
}

// Any chipId but kChip5C13 gives 32768, also the 0 left by an unread identity.
std::uint32_t ProbeCommands::FlashSize() const { return GeometryOf(chipId).flashSize; }

void ProbeCommands::NoteRecord(std::uint32_t offset, std::uint32_t length) {
    // imageEnd follows the record with the highest start, in whatever order records come: one at
    // 0x100 of length 0x20 sets it to 0x120, and a later one at 0x40 leaves it there. An equal
    // start replaces the earlier end.
    if (offset >= verify.highestStart) {
        verify.highestStart = offset;
        verify.imageEnd = offset + length;
    }
}

ProbeResult ProbeCommands::TransferImage() {
    const ChipGeometry chip = GeometryOf(chipId);
    // Rounded up to whole pages: an imageEnd of 288 with 128-byte pages gives 3 pages, last index
    // 2, a crcLength of 384 and 6 reports.
    const std::uint32_t pages = (verify.imageEnd + chip.pageSize - 1) / chip.pageSize;
    verify.lastPageIndex = pages - 1;
    // The cap matters only when the image runs past the chip's flash.
    verify.crcLength = std::min(pages * chip.pageSize, chip.flashSize);
    verify.imageCrc = Crc16Xmodem(image_.data(), verify.crcLength);

    LinkGuard guard(link_);
    if (!guard.Held()) return ProbeResult::NoLock;
    if (!link_.DeviceOpen()) return ProbeResult::NoDevice;
    ProbeResult result = ProbeResult::Done;
    const unsigned reports = (verify.crcLength + 63) / 64;
    // The length field counts 64-byte reports here, not bytes as in WriteCode. If the request
    // fails, no data blocks follow it.
    if (!link_.sendRequest(RequestClass::WriteData, ProbeCommand::FlashImage, 0, static_cast<std::uint16_t>(reports)) ||
        !link_.sendDataBlocks(image_.data(), reports)) {
        result = ProbeResult::NotWritten;  // the CRC is still asked: it tells what the flash holds now
    }
    HidReport answer{};
    if (!link_.sendRequest(RequestClass::Query, ProbeCommand::FlashImage,
                           static_cast<std::uint16_t>(verify.lastPageIndex), kQueryAnswerLength)) {
        return ProbeResult::NotWritten;
    }
    if (!link_.readAnswer(answer.data())) return ProbeResult::NotAnswered;  // nothing to compare
    verify.probeCrc = AnswerWord(answer.data());
    if (verify.probeCrc != verify.imageCrc) {
        host_.Print("crc error! crc:0x%x,read:0x%x\n", verify.imageCrc, verify.probeCrc);
        // After a failed transfer a differing CRC is expected, so the caller gets the transfer's
        // own error instead of ImageDiffers.
        return result == ProbeResult::Done ? ProbeResult::ImageDiffers : result;
    }
    host_.Print("CRC:0x%x\n", verify.probeCrc);
    // A matching CRC does not turn an earlier NotWritten into Done.
    return result;
}

}  // namespace zelkar
