// Code flash on the probe: identify and erase, memory writes, and the image
// transfer with its CRC check.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driver/host/driver.h"
#include "driver/link/crc16_xmodem.h"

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

int ProbeCommands::EraseFlash() {
    ProbeLink& link = driver_.link;
    LinkGuard guard(link);
    if (!guard.Held() || !link.DeviceOpen() ||
        !link.sendRequest(RequestClass::Query, ProbeCommand::Chip, ChipIdentify, kQueryAnswerLength)) {
        driver_.HostOutput("*** Error: %s\n", kNotSupported);
        return 1;
    }
    HidReport answer{};
    // An identity that could not be read is no identity: chipId becomes 0.
    chipId = link.readAnswer(answer.data()) ? AnswerWord(answer.data()) : 0;
    if (chipId != kChip4820 && chipId != kChip5C13) {
        driver_.HostOutput("*** Error: %s\n", kNotSupported);
        return 1;
    }
    if ((driver_.options.optionBits & OPT_ERASE) == 0) return 0;
    // The protocol has no erase acknowledgement: nothing to wait for.
    const bool sent = link.sendRequest(RequestClass::Control, ProbeCommand::Chip, ChipErase, 0);
    driver_.codeImage.fill(0xFF);
    programmedTotal = 0;
    const std::uint16_t keptCrc = verify.imageCrc;
    verify = VerifyState{};
    verify.imageCrc = keptCrc;
    if (!sent) {
        driver_.HostOutput("*** Error: %s\n", "Flash Erase failed.");
        return 1;
    }
    driver_.HostOutput("Flash Erase Done.\n");
    return 0;
}

int ProbeCommands::WriteCode(const std::uint8_t* source, TargetAddress address, std::uint32_t length) {
    ProbeLink& link = driver_.link;
    LinkGuard guard(link);
    if (!guard.Held() || !link.DeviceOpen()) return 1;
    if (!link.sendRequest(RequestClass::WriteData, ProbeCommand::Code, static_cast<std::uint16_t>(address & 0xFFFF),
                          static_cast<std::uint16_t>(length & 0xFFFF))) {
        link.appendErrorLog("WriteCode error lastError: " + std::to_string(link.lastError) + "\r\n");
        return 1;
    }
    const unsigned blocks = (length + 63) / 64;
    std::vector<std::uint8_t> staged(64 * static_cast<std::size_t>(blocks), 0x00);
    if (length > 0 && source != nullptr) std::memcpy(staged.data(), source, length);
    if (!link.sendDataBlocks(staged.data(), blocks)) {
        link.appendErrorLog("WriteCode error \r\n");
        return 1;
    }
    return 0;
}

std::uint32_t ProbeCommands::FlashSize() const { return GeometryOf(chipId).flashSize; }

void ProbeCommands::NoteRecord(std::uint32_t offset, std::uint32_t length) {
    if (offset >= verify.highestStart) {
        verify.highestStart = offset;
        verify.imageEnd = offset + length;
    }
}

int ProbeCommands::TransferImage() {
    const ChipGeometry chip = GeometryOf(chipId);
    const std::uint32_t pages = (verify.imageEnd + chip.pageSize - 1) / chip.pageSize;
    verify.lastPageIndex = pages - 1;
    verify.crcLength = std::min(pages * chip.pageSize, chip.flashSize);
    verify.imageCrc = Crc16Xmodem(driver_.codeImage.data(), verify.crcLength);

    ProbeLink& link = driver_.link;
    LinkGuard guard(link);
    if (!guard.Held() || !link.DeviceOpen()) return kImageNotSent;
    int result = kImageMatches;
    const unsigned reports = (verify.crcLength + 63) / 64;
    if (!link.sendRequest(RequestClass::WriteData, ProbeCommand::FlashImage, 0, static_cast<std::uint16_t>(reports)) ||
        !link.sendDataBlocks(driver_.codeImage.data(), reports)) {
        result = kImageNotSent;  // the CRC is still asked: it tells what the flash holds now
    }
    HidReport answer{};
    if (!link.sendRequest(RequestClass::Query, ProbeCommand::FlashImage,
                          static_cast<std::uint16_t>(verify.lastPageIndex), kQueryAnswerLength)) {
        return kImageNotSent;
    }
    if (!link.readAnswer(answer.data())) return kImageNotSent;  // no answer, nothing to compare
    verify.probeCrc = AnswerWord(answer.data());
    if (verify.probeCrc != verify.imageCrc) {
        driver_.HostOutput("crc error! crc:0x%x,read:0x%x\n", verify.imageCrc, verify.probeCrc);
        return result == kImageNotSent ? kImageNotSent : kImageDiffers;
    }
    driver_.HostOutput("CRC:0x%x\n", verify.probeCrc);
    return result;
}

}  // namespace zelkar
