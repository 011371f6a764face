// Every operation the driver performs on the probe: the request it writes,
// the answers or data reports that follow, what it logs and what it tells
// the user. Each answers a ProbeResult: Done, or what failed.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include <zelkar/ide_records.h>
#include "driver/link/host_channel.h"
#include "driver/link/probe_flags.h"
#include "driver/link/probe_link.h"
#include "driver/link/probe_result.h"
#include "driver/link/wire_protocol.h"

namespace zelkar {

constexpr std::uint16_t kChip4820 = 0x4820;  // 32 KB flash, 128-byte pages
constexpr std::uint16_t kChip5C13 = 0x5C13;  // 8 KB flash, 64-byte pages
constexpr std::size_t kCodeImageSize = 32768;
constexpr unsigned kStatusPollMs = 300;

// What a download puts into code flash, sent to the probe as one image.
using CodeImage = std::array<std::uint8_t, kCodeImageSize>;

// The image check's bookkeeping over the records of one download.
struct VerifyState {
    std::uint32_t highestStart = 0;
    std::uint32_t imageEnd = 0;
    std::uint32_t crcLength = 0;
    std::uint32_t lastPageIndex = 0;
    std::uint16_t imageCrc = 0;
    std::uint16_t probeCrc = 0;
};

class ProbeCommands {
public:
    ProbeCommands(ProbeLink& link, ProbeFlags& flags, HostChannel& host, CodeImage& image)
        : link_(link), flags_(flags), host_(host), image_(image) {}

    // Opens the probe (a warning box when none is found) and greets it.
    ProbeResult InitTarget();
    ProbeResult ResetTarget();
    ProbeResult EnterDebugMode();
    ProbeResult LeaveDebugMode();  // Done when debug mode was never entered

    // Starts the target and polls its status until the probe reports it
    // stopped, or a stop request clears targetRunning (then the halt goes
    // out). A link that fails once the target was started may have left it
    // running: it is halted before the go returns.
    ProbeResult GoCmd();
    // One instruction: Done when the probe reports the target stopped.
    ProbeResult StepCmd();
    // The PC as the probe tells it (CODE space bits set); pc is left alone
    // on failure.
    ProbeResult ReadPC(TargetAddress& pc);

    // length 0-256. After a failure the destination gets what the receive
    // buffer holds, stale bytes; without a probe only the SFR read copies them.
    ProbeResult ReadCode(std::uint8_t* destination, TargetAddress address, std::uint32_t length);
    ProbeResult ReadData(std::uint8_t* destination, TargetAddress address, std::uint32_t length);
    ProbeResult ReadIdata(std::uint8_t* destination, TargetAddress address, std::uint32_t length);
    ProbeResult ReadSfr(std::uint8_t* destination, TargetAddress address, std::uint32_t length);
    ProbeResult ReadXdata(std::uint8_t* destination, TargetAddress address, std::uint32_t length);
    ProbeResult WriteCode(const std::uint8_t* source, TargetAddress address, std::uint32_t length);

    ProbeResult SetHwBreakpoint(const BreakpointRecord& record);  // Refused: five are set
    ProbeResult ClearHwBreakpoint(const BreakpointRecord& record);

    // Identifies the chip (Refused: one that cannot be programmed).
    ProbeResult IdentifyChip();
    // Erases the code flash and starts a fresh image (all 0xFF, no records).
    ProbeResult EraseChip();
    // Both, the erase only when asked to.
    ProbeResult EraseFlash(bool erase);
    // Notes a download record in the verify state (highest start, image end).
    void NoteRecord(std::uint32_t offset, std::uint32_t length);
    // Sends the code image up to the padded end of the highest-starting record
    // and compares the probe's CRC with the image's (ImageDiffers).
    ProbeResult TransferImage();
    // The identified chip's code flash (the larger chip's while none is known).
    std::uint32_t FlashSize() const;

    // The wait before each status poll of a go: what the IDE expects unless
    // a host program of the native library asks for a shorter one.
    std::atomic<unsigned> statusPollMs{kStatusPollMs};

    std::uint16_t chipId = 0;
    std::int32_t hwBreakpointCount = 0;
    VerifyState verify;

private:
    ProbeResult Go();
    bool HaltTarget();
    enum class ReadKind { Code, Data, Idata, Sfr, Xdata };
    ProbeResult ReadMemoryBlock(ReadKind kind, std::uint8_t* destination, TargetAddress address, std::uint32_t length);
    // One request the probe takes without an answer, under the link lock.
    ProbeResult SendControl(RequestClass requestClass, ProbeCommand command, std::uint16_t parameter);

    ProbeLink& link_;
    ProbeFlags& flags_;
    HostChannel& host_;
    CodeImage& image_;
};

}  // namespace zelkar
