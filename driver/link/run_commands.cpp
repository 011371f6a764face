// Run control on the probe: reset, go with status polling and halt, single
// step, and the program counter.
#include "driver/host/driver.h"

namespace zelkar {

namespace {
constexpr unsigned kStatusPollMs = 300;
}  // namespace

void ProbeCommands::ResetTarget() {
    ProbeLink& link = driver_.link;
    LinkGuard guard(link);
    if (guard.Held() && link.DeviceOpen()) link.sendRequest(RequestClass::Control, ProbeCommand::Run, RunReset, 0);
}

// Returns when the probe reports the target stopped, when a stop request
// cleared targetRunning (then the halt goes out), or on a link failure.
void ProbeCommands::GoCmd() { Go(); }

ProbeCommands::GoOutcome ProbeCommands::Go() {
    ProbeLink& link = driver_.link;
    if (!link.DeviceOpen()) {
        link.appendErrorLog("GoCmd error openHidDevice\r\n");
        return GoOutcome::NotStarted;
    }
    {
        LinkGuard guard(link);
        if (!guard.Held() || !link.sendRequest(RequestClass::Control, ProbeCommand::Run, RunGo, 0)) {
            link.appendErrorLog("GoCmd error WriteFile\r\n");
            return GoOutcome::NotStarted;
        }
        driver_.flags.targetRunning = true;
    }
    for (;;) {
        driver_.platform().sleepMs(kStatusPollMs);
        if (!link.acquireLink()) return GoOutcome::LinkFailed;
        // A stop clears targetRunning; one that came while the go was being
        // sent (and so was overwritten by it) is still pending: halt for it too.
        if (!driver_.flags.targetRunning || driver_.flags.stopRequested) {
            const bool halted = link.sendRequest(RequestClass::Control, ProbeCommand::Run, RunHalt, 0);
            link.releaseLink();
            return halted ? GoOutcome::Halted : GoOutcome::LinkFailed;
        }
        if (!link.sendRequest(RequestClass::Query, ProbeCommand::Run, RunGo, kQueryAnswerLength)) {
            link.appendErrorLog("GoCmd error! WriteFile\r\n");
            link.releaseLink();
            return GoOutcome::LinkFailed;
        }
        HidReport answer{};
        if (!link.readAnswer(answer.data())) {
            link.appendErrorLog("GoCmd error! ReadFile\r\n");
            link.releaseLink();
            return GoOutcome::LinkFailed;
        }
        link.releaseLink();
        if (answer[1] == kRunStatusStopped) return GoOutcome::Stopped;
    }
}

bool ProbeCommands::HaltTarget() {
    ProbeLink& link = driver_.link;
    LinkGuard guard(link);
    return guard.Held() && link.DeviceOpen() && link.sendRequest(RequestClass::Control, ProbeCommand::Run, RunHalt, 0);
}

ProbeCommands::StepOutcome ProbeCommands::Step() {
    ProbeLink& link = driver_.link;
    if (!link.acquireLink()) return StepOutcome::LockTimeout;
    StepOutcome outcome = StepOutcome::NotStopped;
    if (link.DeviceOpen() && link.sendRequest(RequestClass::Control, ProbeCommand::Run, RunStep, 0) &&
        link.sendRequest(RequestClass::Query, ProbeCommand::Run, RunStep, kQueryAnswerLength)) {
        if (link.readAnswer(link.stepStatus.data()) && link.stepStatus[1] == kRunStatusStopped) {
            outcome = StepOutcome::Stopped;
        }
    }
    link.releaseLink();
    return outcome;
}

int ProbeCommands::StepCmd() { return Step() == StepOutcome::NotStopped ? 1 : 0; }

ProbeCommands::PcRead ProbeCommands::ExchangePC(TargetAddress& pc) {
    ProbeLink& link = driver_.link;
    if (!link.acquireLink()) return PcRead::NoLock;
    PcRead outcome = PcRead::Read;
    HidReport answer{};
    if (!link.DeviceOpen()) {
        outcome = PcRead::NoDevice;
    } else if (!link.sendRequest(RequestClass::Query, ProbeCommand::ProgramCounter, 0, kQueryAnswerLength)) {
        link.appendErrorLog("ReadPC error! WriteFile\r\n");
        outcome = PcRead::NotWritten;
    } else if (!link.readAnswer(answer.data())) {
        link.appendErrorLog("ReadPC error! ReadFile\r\n");
        outcome = PcRead::NotAnswered;
    } else {
        pc = kCodeSpace | AnswerWord(answer.data());
    }
    link.releaseLink();
    return outcome;
}

TargetAddress ProbeCommands::ReadPC() {
    const TargetAddress previous = kCodeSpace | (driver_.CachedPc() & 0xFFFF);
    TargetAddress pc = 0;
    switch (ExchangePC(pc)) {
        case PcRead::Read: return pc;
        case PcRead::NoLock: return 0;
        case PcRead::NotAnswered: return kCodeSpace;
        default: return previous;
    }
}

std::optional<TargetAddress> ProbeCommands::TryReadPC() {
    TargetAddress pc = 0;
    if (ExchangePC(pc) != PcRead::Read) return std::nullopt;
    return pc;
}

}  // namespace zelkar
