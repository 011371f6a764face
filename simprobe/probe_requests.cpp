// Carrying out the requests the host writes, and taking the data reports
// that follow a WriteData request. Called with the probe's mutex held.
#include <algorithm>

#include "simprobe/crc16_xmodem.h"
#include "simprobe/memory_spaces.h"
#include "simprobe/simulated_probe.h"

namespace zelkar::sim {

// The class picks the handler and the handler then checks the command, so a known command sent
// under the wrong class still ends in Ignore(). Both enums have a fixed uint8_t base, so casting
// an unknown byte is well defined and lands in the default case.
void SimulatedProbe::Dispatch(const Request& request) {
    switch (static_cast<RequestClass>(request.requestClass)) {
        case RequestClass::Control: DoControl(request); break;
        case RequestClass::Breakpoint: DoBreakpoint(request); break;
        case RequestClass::WriteData: DoWriteData(request); break;
        case RequestClass::Query: DoQuery(request); break;
        case RequestClass::ReadBlocks: DoReadBlocks(request); break;
        default: Ignore(); break;
    }
}

void SimulatedProbe::DoControl(const Request& request) {
    switch (static_cast<ProbeCommand>(request.command)) {
        case ProbeCommand::Run: DoRun(request.parameter); return;
        case ProbeCommand::DebugMode:
            if (request.parameter == kDebugEnter) {
                debugMode_ = true;
            } else if (request.parameter == kDebugLeave) {
                debugMode_ = false;
            } else {
                Ignore();
            }
            return;
        case ProbeCommand::Chip:
            if (request.parameter != kChipErase) {
                Ignore();
                return;
            }
            // Only the chip's flash size is set to the erased value 0xFF; code space above it
            // keeps its contents.
            std::fill_n(target_->Code().begin(), GeometryFor(chipId_).flashSize, uint8_t{0xFF});
            ++eraseCount_;
            return;
        default: Ignore(); return;
    }
}

void SimulatedProbe::DoRun(uint16_t subCode) {
    switch (subCode) {
        case kRunConnect:
            connected_ = true;
            ++connectCount_;
            // Connecting ends a run but does not reset the target, so the PC and memory stay as
            // they were.
            run_.Stop(StopReason::Connect);
            return;
        case kRunReset:
            // Stop() records a reason only when it ends a run, so resetting a target that already
            // stood at a breakpoint leaves Breakpoint as the last stop.
            run_.Stop(StopReason::Reset);
            target_->Reset();
            return;
        case kRunStep:
            // A step during a run has no effect. Breakpoints are not consulted here, so a step
            // from a breakpoint address executes that instruction.
            if (!run_.Running()) target_->Step();
            return;
        case kRunGo:
            // Go() only sets the run state; with per-poll pacing the instructions are executed
            // later, by the Run queries in DoQuery.
            run_.Go();
            runnerWake_.notify_all();  // a paced target starts running now
            return;
        case kRunHalt: run_.Stop(StopReason::Halt); return;
        default: Ignore(); return;
    }
}

void SimulatedProbe::DoBreakpoint(const Request& request) {
    switch (static_cast<ProbeCommand>(request.command)) {
        case ProbeCommand::SetBreakpoint: breakpoints_.Set(request.parameter); return;
        case ProbeCommand::ClearBreakpoint: breakpoints_.Clear(request.parameter); return;
        default: Ignore(); return;
    }
}

void SimulatedProbe::DoWriteData(const Request& request) {
    switch (static_cast<ProbeCommand>(request.command)) {
        case ProbeCommand::Code:
            // The report count is rounded up so that a partial last block still gets its report:
            // 65 bytes give (65 + 63) / 64 = 2 reports. The byte count is kept as well, to tell
            // how much of the last one is real.
            pending_ = {DataKind::Code, request.parameter, request.count,
                        static_cast<uint32_t>((request.count + kBlockSize - 1) / kBlockSize), exchangeAimed_};
            return;
        // For an image the count field is already a number of reports, not bytes, and writing
        // starts at address 0.
        case ProbeCommand::FlashImage: pending_ = {DataKind::Image, 0, 0, request.count, exchangeAimed_}; return;
        default: Ignore(); return;
    }
}

// Takes one data report of the transfer that DoWriteData set up, and moves the address and the
// report count on for the next.
void SimulatedProbe::TakeData(const Report& report) {
    auto code = target_->Code();
    if (pending_.kind == DataKind::Code) {
        // Limits the last report to its real bytes, so its padding does not overwrite code: of 65
        // bytes, the first report stores 64 and the second stores 1.
        const uint32_t length = std::min<uint32_t>(pending_.bytesLeft, kBlockSize);
        for (uint32_t i = 0; i < length; ++i) code[(pending_.address + i) & 0xFFFF] = report[1 + i];
        pending_.bytesLeft -= length;
    } else if (pending_.address < GeometryFor(chipId_).flashSize) {
        std::copy_n(report.begin() + 1, kBlockSize, code.begin() + pending_.address);
    }
    pending_.address += kBlockSize;
    if (--pending_.reportsLeft == 0) pending_.kind = DataKind::None;
}

void SimulatedProbe::DoQuery(const Request& request) {
    switch (static_cast<ProbeCommand>(request.command)) {
        case ProbeCommand::Run:
            // Paced targets run on the probe's own thread; a poll only reports.
            if (request.parameter == kRunGo && pace_ == Pace::PerPoll) {
                // The slice runs before the status is read, so the answer reflects this poll's
                // progress. Run queries with another parameter report the status without moving
                // the target.
                run_.RunSlice(*target_, breakpoints_, instructionsPerPoll_);
            }
            Answer(EncodeStatusAnswer(RunStatus()));
            return;
        case ProbeCommand::Chip:
            if (request.parameter != kChipIdentify) {
                Ignore();
                return;
            }
            Answer(EncodeValueAnswer(chipId_));
            return;
        case ProbeCommand::FlashImage: {
            uint16_t crc = FlashCrc(request.parameter);
            // The aim is tested first, so an exchange that is not aimed at never reaches Take().
            // The XOR flips the bits set in crcCorruption, so a nonzero value always yields a CRC
            // that differs from the computed one.
            if (exchangeAimed_ && FaultPlan::Take(faults_.corruptCrcAnswers)) {
                crc ^= faults_.crcCorruption;
                ++faultsStruck_;
            }
            Answer(EncodeValueAnswer(crc));
            return;
        }
        case ProbeCommand::ProgramCounter: Answer(EncodeValueAnswer(target_->Pc())); return;
        default: Ignore(); return;
    }
}

// An injected false status changes only the answer; the run state itself is untouched, and a later
// query without the fault reports it truthfully.
uint8_t SimulatedProbe::RunStatus() {
    const uint8_t status = run_.Running() ? kRunStatusRunning : kRunStatusStopped;
    if (!exchangeAimed_ || !FaultPlan::Take(faults_.falseStatusAnswers)) return status;
    ++faultsStruck_;
    return faults_.falseRunStatus;
}

uint16_t SimulatedProbe::FlashCrc(uint16_t lastPage) const {
    const ChipGeometry geometry = GeometryFor(chipId_);
    // The page number is inclusive, hence the + 1: with 512-byte pages, lastPage 3 covers 2048
    // bytes. The cap at the flash size keeps a large page number from reading beyond the flash.
    const uint32_t length = std::min((uint32_t{lastPage} + 1) * geometry.pageSize, geometry.flashSize);
    return Crc16Xmodem(target_->Code().data(), length);
}

void SimulatedProbe::DoReadBlocks(const Request& request) {
    if (!IsReadableSpace(request.command)) {
        Ignore();
        return;
    }
    // Rounds down, unlike code writes: a count of 130 gives two answers, and one below 64 gives
    // none.
    const uint32_t blocks = request.count / kBlockSize;
    for (uint32_t block = 0; block < blocks; ++block) {
        Report answer{};
        for (uint32_t i = 0; i < kBlockSize; ++i) {
            // The sum is passed on unwrapped because the space decides what lies past its end:
            // start 0xFFF0 plus offset 0x10 is 0x10000, which CODE and XDATA read as 0x0000 and
            // the other spaces as 0.
            answer[1 + i] = ReadSpaceByte(*target_, request.command,
                                          static_cast<std::uint32_t>(request.parameter + block * kBlockSize + i));
        }
        Answer(answer);
    }
}

}  // namespace zelkar::sim
