/*
 * Runs the terminal's side of one driver session: it hands the window, cells and options to
 * session_, starts and ends it, and turns flash choices, breakpoints, registers and memory access
 * into calls on it. What the driver says comes back through the observer overrides and goes
 * straight on to news_. A go occupies its calling thread, so a stop comes from another one;
 * running_ and stopRequest_ tie the two together, and the stop cause is worked out afterwards from
 * flags, the PC and the breakpoint list.
 */
#include "hosttool/session/debug_session.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zelkar::tool {
namespace {

constexpr std::uint32_t kDownloadSteps = kOptionErase | kOptionProgram | kOptionVerify;
constexpr auto kStopRepeat = std::chrono::milliseconds(50);

TargetAddress Code(std::uint16_t address) { return SpaceAddress(kSpaceCode, address); }

}  // namespace

DebugSession::DebugSession(ide::DriverCalls& driver, DriverNews news, WindowHookInstaller installHooks,
                           std::uintptr_t hostWindow)
    : session_(driver, *this), news_(std::move(news)), installHooks_(std::move(installHooks)) {
    session_.cells.window = hostWindow;
    // Boxes and texts for the IDE's window come to this session.
    installHooks_(&session_.WindowHooks());
}

// End() runs while the hooks are still installed, so boxes and texts the driver raises while
// closing still arrive. The hooks must be taken out before session_ is destroyed, because they
// come from it.
DebugSession::~DebugSession() {
    End();
    installHooks_(nullptr);
}

bool DebugSession::Start(const std::string& optionString) {
    session_.HandOverCells();
    session_.HandOverOptions(optionString);
    const bool connected = session_.Start() == kDone;
    // The end of an earlier session is reported at the next call after it.
    endMessagesBefore_ = session_.SessionEnds();
    started_ = connected;
    ended_ = false;
    // session_.End() is called directly because End() returns at once while started_ is false.
    // Setting ended_ keeps EndedByDriver() false after the failure.
    if (!connected) {
        // The driver has nothing open after a failed start; the end item
        // still writes the options back and releases what is left.
        session_.End();
        ended_ = true;
    }
    return connected;
}

void DebugSession::End() {
    if (!started_ || ended_) return;
    // Set before the driver call, so that an end reported during it is not taken by
    // EndedByDriver() for the driver's own, and a nested End() returns at once.
    ended_ = true;
    session_.End();
}

bool DebugSession::EndedByDriver() const { return session_.SessionEnds() > endMessagesBefore_ && !ended_; }

bool DebugSession::LoadImage(const std::string& hexPath, std::string* error) {
    if (!session_.Image().LoadHexFile(hexPath, error)) return false;
    lastImage_ = hexPath;
    return true;
}

// downloadReached_ moves on with each step, so a caller can tell where a false came from: a
// refusal at the first gate leaves NotStarted, one at the second leaves Prepared. The rewritten
// option string is not put back afterwards.
bool DebugSession::Flash(const FlashChoices& choices) {
    downloadChoices_ = choices;
    downloadReached_ = DownloadReached::NotStarted;
    if (downloadGate_ && !downloadGate_()) return false;
    // The download steps are option bits; the other bits stay as they are.
    // The driver reads the last -O of the string: that token is replaced.
    std::string options = session_.OptionString();
    std::uint32_t bits = kDownloadSteps;
    if (const auto at = options.rfind("-O"); at != std::string::npos) {
        char* end = nullptr;
        const long value = std::strtol(options.c_str() + at + 2, &end, 10);
        if (end != options.c_str() + at + 2) {
            bits = static_cast<std::uint32_t>(value);
            options.erase(at, static_cast<std::size_t>(end - options.c_str()) - at);
        }
    }
    // Only the bits outside the download steps survive from the old number. Without a readable
    // number after -O there are none, and the result is just the choices.
    bits &= ~kDownloadSteps;
    if (choices.erase) bits |= kOptionErase;
    if (choices.program) bits |= kOptionProgram;
    if (choices.verify) bits |= kOptionVerify;
    while (!options.empty() && options.back() == ' ') options.pop_back();
    // Written as a signed number so that strtol reads it back even where long has 32 bits:
    // 0x80000000 goes out as -2147483648 and returns as the same bits.
    session_.HandOverOptions((options.empty() ? "" : options + " ") + "-O" +
                             std::to_string(static_cast<std::int32_t>(bits)));

    if (session_.PrepareDownload() != kDone) {
        downloadReached_ = DownloadReached::PrepareFailed;
        return false;
    }
    downloadReached_ = DownloadReached::Prepared;
    if (downloadGate_ && !downloadGate_()) return false;
    const bool downloaded = session_.Download() == kDone;
    downloadReached_ = downloaded ? DownloadReached::Downloaded : DownloadReached::DownloadFailed;
    return downloaded;
}

void DebugSession::Reset() {
    session_.Reset();
    session_.Refresh();  // the PC cell shows the reset
}

// The stopper thread uses this call's locals by reference, so it must be joined before returning.
// The join also lets timedOut be read without the lock.
StopCause DebugSession::Go(std::optional<std::uint16_t> until, unsigned stopAfterMs) {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool timedOut = false;
    std::thread stopper;
    if (stopAfterMs > 0) {
        stopper = std::thread([&] {
            std::unique_lock lock(mutex);
            if (finished.wait_for(lock, std::chrono::milliseconds(stopAfterMs), [&] { return done; })) return;
            timedOut = true;
            // The driver keeps no stop for a go it has not begun: one that
            // came too early is pressed again until the go ends.
            do {
                lock.unlock();
                RequestStop();
                lock.lock();
            } while (!finished.wait_for(lock, kStopRepeat, [&] { return done; }));
        });
    }
    // The stopper is already counting, so a very short limit can fire before running_ is set.
    // RequestStop() then does nothing, and a later press, 50 ms on, has to do the work.
    BeginRun();
    if (until) {
        session_.GoUntil(Code(*until));
    } else {
        session_.Go();
    }
    EndRun();
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_all();
    if (stopper.joinable()) stopper.join();

    // The order matters: the timer also stops through RequestStop(), which sets
    // stopRequestedByUser_, so timedOut is tested first. An until address that also carries a
    // breakpoint counts as UntilReached.
    if (timedOut) return StopCause::TimedOut;
    if (stopRequestedByUser_) return StopCause::Interrupted;
    if (until && Pc() == *until) return StopCause::UntilReached;
    if (BreakpointAt(Pc()) != nullptr) return StopCause::Breakpoint;
    return StopCause::Other;
}

void DebugSession::StepInstruction() {
    BeginRun();
    session_.Step(1);
    EndRun();
}

// A stop is pressed only while a run is going.
void DebugSession::RequestStop() {
    std::lock_guard lock(stopRequest_);
    if (!running_) return;
    stopRequestedByUser_ = true;
    session_.Stop();
}

// The request flag is cleared before running_ is set. The other way round, a stop arriving between
// the two would lose its mark and Go() would report another cause.
void DebugSession::BeginRun() {
    stopRequestedByUser_ = false;
    running_ = true;
}

void DebugSession::EndRun() {
    std::lock_guard lock(stopRequest_);
    running_ = false;
}

bool DebugSession::AddBreakpoint(std::uint16_t address, std::int32_t passCount, const std::string& where,
                                 std::string* error) {
    session_.BreakpointInfo(kBpInfoSet, Code(address));
    // The driver tells the user of a refusal in a box and leaves the
    // address unmarked; the IDE would not list such a breakpoint.
    if ((session_.BreakpointInfo(kBpInfoQuery, Code(address)) & kAttrBreak) == 0) {
        if (error != nullptr) *error = "the probe takes at most five breakpoints; delete one first";
        return false;
    }
    Breakpoint breakpoint;
    breakpoint.number = nextBreakpoint_++;
    breakpoint.address = Code(address);
    breakpoint.passCount = passCount;
    breakpoint.where = where;
    // The session's list holds the record and this is only a pointer to it, used until
    // DeleteBreakpoint() removes it, so the record must stay where it is.
    breakpoint.record = &session_.Breakpoints().Add(kBreakExec, true, Code(address), passCount);
    breakpoints_.push_back(breakpoint);
    return true;
}

bool DebugSession::DeleteBreakpoint(int number) {
    for (auto it = breakpoints_.begin(); it != breakpoints_.end(); ++it) {
        if (it->number != number) continue;
        // Copied because erase() invalidates the iterator while the address is still needed. With
        // 1 and 2 both at 0x0040, deleting 1 kills the mark, then enables it again if 2 is
        // enabled.
        const TargetAddress address = it->address;
        session_.BreakpointInfo(kBpInfoKill, address);
        session_.Breakpoints().Remove(it->record);
        breakpoints_.erase(it);
        // Another breakpoint on the same address keeps it marked.
        for (const Breakpoint& other : breakpoints_) {
            if (other.address == address && Enabled(other)) session_.BreakpointInfo(kBpInfoEnable, other.address);
        }
        return true;
    }
    return false;
}

bool DebugSession::EnableBreakpoint(int number, bool enabled) {
    for (Breakpoint& breakpoint : breakpoints_) {
        if (breakpoint.number != number) continue;
        if (enabled) {
            breakpoint.record->flags |= kBreakEnabled;
        } else {
            breakpoint.record->flags &= ~kBreakEnabled;
        }
        session_.BreakpointInfo(enabled ? kBpInfoEnable : kBpInfoDisable, breakpoint.address);
        return true;
    }
    return false;
}

// Stored addresses carry the code space, which is masked off to compare with a 16-bit address. The
// result points into breakpoints_ and holds only until a breakpoint is added or deleted.
const Breakpoint* DebugSession::BreakpointAt(std::uint16_t address) const {
    for (const Breakpoint& breakpoint : breakpoints_) {
        if ((breakpoint.address & kOffsetMask) == address && Enabled(breakpoint)) return &breakpoint;
    }
    return nullptr;
}

std::vector<DebugSession::RegisterLine> DebugSession::Registers() {
    std::vector<RegisterLine> lines;
    for (const ide::RegisterLine& line : session_.RegisterLines(true)) {
        std::string value = line.text;
        while (!value.empty() && value.back() == ' ') value.pop_back();
        lines.push_back({line.isPc ? "pc" : line.name, value, line.changed});
    }
    return lines;
}

// The value goes over low byte first: 0x1234 becomes 34 12 00 00. The name "pc" given out by
// Registers() is turned back into the label EditRegister() is given, spaces included.
bool DebugSession::SetRegister(const std::string& name, std::uint32_t value) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return session_.EditRegister(name == "pc" ? "PC  $" : name, bytes);
}

bool DebugSession::Read(TargetAddress address, std::uint32_t count, std::vector<std::uint8_t>& bytes) {
    return session_.ReadMemory(address, bytes, count) == kDone;
}

bool DebugSession::Write(TargetAddress address, const std::vector<std::uint8_t>& bytes) {
    return session_.WriteMemory(address, bytes) == kDone;
}

void DebugSession::OnOutput(std::uintptr_t, const std::string&, const std::string& text) {
    if (news_.output) news_.output(text);
}

int DebugSession::OnMessageBox(std::uintptr_t, const std::string& text, const std::string& caption, std::uint32_t) {
    if (news_.messageBox) news_.messageBox(caption, text);
    return ZELKAR_ANSWER_OK;
}

// The label is taken from the start record alone; later records reuse the stored copy. A null
// label at the start clears the one from the phase before.
void DebugSession::OnProgress(std::int32_t job, std::int32_t percent, const char* label) {
    if (job == kProgressStart) currentLabel_ = label != nullptr ? label : "";
    if (news_.progress) news_.progress(currentLabel_, percent, job == kProgressEnd);
}

}  // namespace zelkar::tool
