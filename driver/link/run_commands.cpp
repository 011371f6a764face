// Run control on the probe: reset, go with status polling and halt, single
// step, and the program counter.
#include "driver/link/probe_commands.h"

namespace zelkar {

ProbeResult ProbeCommands::ResetTarget() { return SendControl(RequestClass::Control, ProbeCommand::Run, RunReset); }

ProbeResult ProbeCommands::GoCmd() {
    if (!link_.DeviceOpen()) {
        link_.appendErrorLog("GoCmd error openHidDevice\r\n");
        return ProbeResult::NoDevice;
    }
    {
        LinkGuard guard(link_);
        const ProbeResult started = !guard.Held() ? ProbeResult::NoLock
                                    : link_.sendRequest(RequestClass::Control, ProbeCommand::Run, RunGo, 0)
                                        ? ProbeResult::Done
                                        : ProbeResult::NotWritten;
        if (started != ProbeResult::Done) {
            link_.appendErrorLog("GoCmd error WriteFile\r\n");
            return started;
        }
        flags_.targetRunning = true;
    }
    // From here a link that fails may have left the target running while
    // the IDE is told it stopped: it is halted where the PC is read.
    auto leftRunning = [&](ProbeResult failure) {
        HaltTarget();
        return failure;
    };
    for (;;) {
        link_.SleepMs(statusPollMs);
        if (!link_.acquireLink()) return leftRunning(ProbeResult::NoLock);
        // A stop clears targetRunning; one that came while the go was being
        // sent (and so was overwritten by it) is still pending: halt for it too.
        if (!flags_.targetRunning || flags_.stopRequested) {
            const bool halted = link_.sendRequest(RequestClass::Control, ProbeCommand::Run, RunHalt, 0);
            link_.releaseLink();
            return halted ? ProbeResult::Done : leftRunning(ProbeResult::NotWritten);
        }
        if (!link_.sendRequest(RequestClass::Query, ProbeCommand::Run, RunGo, kQueryAnswerLength)) {
            link_.appendErrorLog("GoCmd error! WriteFile\r\n");
            link_.releaseLink();
            return leftRunning(ProbeResult::NotWritten);
        }
        HidReport answer{};
        if (!link_.readAnswer(answer.data())) {
            link_.appendErrorLog("GoCmd error! ReadFile\r\n");
            link_.releaseLink();
            return leftRunning(ProbeResult::NotAnswered);
        }
        link_.releaseLink();
        if (answer[1] == kRunStatusStopped) return ProbeResult::Done;
    }
}

bool ProbeCommands::HaltTarget() {
    return SendControl(RequestClass::Control, ProbeCommand::Run, RunHalt) == ProbeResult::Done;
}

ProbeResult ProbeCommands::StepCmd() {
    if (!link_.acquireLink()) return ProbeResult::NoLock;
    ProbeResult result = ProbeResult::NotStopped;
    if (!link_.DeviceOpen()) {
        result = ProbeResult::NoDevice;
    } else if (!link_.sendRequest(RequestClass::Control, ProbeCommand::Run, RunStep, 0) ||
               !link_.sendRequest(RequestClass::Query, ProbeCommand::Run, RunStep, kQueryAnswerLength)) {
        result = ProbeResult::NotWritten;
    } else if (!link_.readAnswer(link_.stepStatus.data())) {
        result = ProbeResult::NotAnswered;
    } else if (link_.stepStatus[1] == kRunStatusStopped) {
        result = ProbeResult::Done;
    }
    link_.releaseLink();
    return result;
}

ProbeResult ProbeCommands::ReadPC(TargetAddress& pc) {
    if (!link_.acquireLink()) return ProbeResult::NoLock;
    ProbeResult result = ProbeResult::Done;
    HidReport answer{};
    if (!link_.DeviceOpen()) {
        result = ProbeResult::NoDevice;
    } else if (!link_.sendRequest(RequestClass::Query, ProbeCommand::ProgramCounter, 0, kQueryAnswerLength)) {
        link_.appendErrorLog("ReadPC error! WriteFile\r\n");
        result = ProbeResult::NotWritten;
    } else if (!link_.readAnswer(answer.data())) {
        link_.appendErrorLog("ReadPC error! ReadFile\r\n");
        result = ProbeResult::NotAnswered;
    } else {
        pc = SpaceAddress(kSpaceCode, AnswerWord(answer.data()));
    }
    link_.releaseLink();
    return result;
}

}  // namespace zelkar
