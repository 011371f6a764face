// Every operation the driver performs on the probe: the request it writes,
// the answers or data reports that follow, what it logs and what it answers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <zelkar/ide_records.h>
#include "driver/link/wire_protocol.h"

namespace zelkar {

class Driver;

constexpr std::uint16_t kChip4820 = 0x4820;  // 32 KB flash, 128-byte pages
constexpr std::uint16_t kChip5C13 = 0x5C13;  // 8 KB flash, 64-byte pages
constexpr std::size_t kCodeImageSize = 32768;

// The image check's bookkeeping over the records of one download.
struct VerifyState {
    std::uint32_t verifiedTotal = 0;
    std::uint32_t highestStart = 0;
    std::uint32_t imageEnd = 0;
    std::uint32_t crcLength = 0;
    std::uint32_t lastPageIndex = 0;
    std::uint16_t imageCrc = 0;
    std::uint16_t probeCrc = 0;
};

class ProbeCommands {
public:
    explicit ProbeCommands(Driver& driver) : driver_(driver) {}

    // 0 connected; 1 no probe or the greeting could not be written.
    int InitTarget();
    void ResetTarget();
    int EnterDebugMode();
    int LeaveDebugMode();

    void GoCmd();
    // How a go ended: not started (no probe, the go request failed), the
    // probe reported the target stopped, a stop's halt went out, or the link
    // failed with the target perhaps still running.
    enum class GoOutcome { NotStarted, Stopped, Halted, LinkFailed };
    GoOutcome Go();
    // A halt for a target a go may have left running: true when it went out.
    bool HaltTarget();
    int StepCmd();  // 0 stopped (or lock not obtained), 1 otherwise
    // One step, telling a lock time-out apart from a completed step.
    enum class StepOutcome { Stopped, NotStopped, LockTimeout };
    StepOutcome Step();
    // The PC, or on failure the values the run loop has always weighed:
    // 0 without the lock, CodeAddress(0) without an answer, else the cached PC.
    TargetAddress ReadPC();
    // The PC only when the probe told it.
    std::optional<TargetAddress> TryReadPC();

    // 0 success, 1 failure; length 0-256.
    int ReadCode(std::uint8_t* destination, TargetAddress address, std::uint32_t length);
    int ReadData(std::uint8_t* destination, TargetAddress address, std::uint32_t length);
    int ReadIdata(std::uint8_t* destination, TargetAddress address, std::uint32_t length);
    int ReadSfr(std::uint8_t* destination, TargetAddress address, std::uint32_t length);
    int ReadXdata(std::uint8_t* destination, TargetAddress address, std::uint32_t length);
    int WriteCode(const std::uint8_t* source, TargetAddress address, std::uint32_t length);

    // 1 success, 0 failure.
    int SetHwBreakpoint(const BreakpointRecord& record);
    int ClearHwBreakpoint(const BreakpointRecord& record);

    int EraseFlash();
    // Notes a download record in the verify state (highest start, image end).
    void NoteRecord(std::uint32_t offset, std::uint32_t length);
    // Sends the code image up to the padded end of the highest-starting record
    // and compares the probe's CRC with the image's.
    enum ImageCheck { kImageMatches = 0, kImageNotSent = 1, kImageDiffers = 2 };
    int TransferImage();
    // The identified chip's code flash (the larger chip's while none is known).
    std::uint32_t FlashSize() const;

    std::uint16_t chipId = 0;
    std::int32_t hwBreakpointCount = 0;
    std::uint32_t programmedTotal = 0;
    VerifyState verify;

private:
    enum class PcRead { Read, NoLock, NoDevice, NotWritten, NotAnswered };
    PcRead ExchangePC(TargetAddress& pc);
    enum class ReadKind { Code, Data, Idata, Sfr, Xdata };
    int ReadMemoryBlock(ReadKind kind, std::uint8_t* destination, TargetAddress address, std::uint32_t length);

    Driver& driver_;
    // WriteCode's data reports are built here, not in the code image, so a
    // memory write never leaks into the next flash download.
    std::array<std::uint8_t, 256 + 64> writeStaging_{};
};

}  // namespace zelkar
