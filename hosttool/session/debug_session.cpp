#include "hosttool/session/debug_session.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zelkar::tool {
namespace {

constexpr TargetAddress kCode = 0xFF000000u;
constexpr std::uint32_t kOptErase = 0x100, kOptProgram = 0x200, kOptVerify = 0x400;
constexpr std::uint32_t kAttrBreak = 0x0008;

}  // namespace

DebugSession::DebugSession(host::DriverCalls& driver, SessionObserver observer)
    : driver_(driver), host_(driver), observer_(std::move(observer)) {
    host_.onNews = [this] { PassOnNews(); };
    // Boxes and texts for the IDE's window come to this host.
    zelkar_set_window_hooks(&host_.WindowHooks());
}

DebugSession::~DebugSession() {
    End();
    zelkar_set_window_hooks(nullptr);
    host_.onNews = nullptr;
}

bool DebugSession::Start(const std::string& optionString) {
    host_.HandOverCells();
    host_.HandOverOptions(optionString);
    const bool connected = host_.StartSession() == 0;
    PassOnNews();
    // The end of an earlier session is reported at the next call after it.
    endMessagesBefore_ = host_.SessionEndMessages();
    started_ = connected;
    ended_ = false;
    if (!connected) {
        // The driver has nothing open after a failed start; the end item
        // still writes the options back and releases what is left.
        host_.EndSession();
        PassOnNews();
        ended_ = true;
    }
    return connected;
}

void DebugSession::End() {
    if (!started_ || ended_) return;
    ended_ = true;
    host_.EndSession();
    PassOnNews();
}

bool DebugSession::EndedByDriver() const { return host_.SessionEndMessages() > endMessagesBefore_ && !ended_; }

bool DebugSession::LoadImage(const std::string& hexPath, std::string* error) {
    return host_.LoadImageFromHexFile(hexPath, error);
}

bool DebugSession::Flash(const FlashChoices& choices) {
    // The download steps are option bits; the other bits stay as they are.
    // The driver reads the last -O of the string: that token is replaced.
    std::string options = host_.OptionString();
    std::uint32_t bits = kOptErase | kOptProgram | kOptVerify;
    if (const auto at = options.rfind("-O"); at != std::string::npos) {
        char* end = nullptr;
        const long value = std::strtol(options.c_str() + at + 2, &end, 10);
        if (end != options.c_str() + at + 2) {
            bits = static_cast<std::uint32_t>(value);
            options.erase(at, static_cast<std::size_t>(end - options.c_str()) - at);
        }
    }
    bits &= ~(kOptErase | kOptProgram | kOptVerify);
    if (choices.erase) bits |= kOptErase;
    if (choices.program) bits |= kOptProgram;
    if (choices.verify) bits |= kOptVerify;
    while (!options.empty() && options.back() == ' ') options.pop_back();
    host_.HandOverOptions((options.empty() ? "" : options + " ") + "-O" +
                          std::to_string(static_cast<std::int32_t>(bits)));

    const bool prepared = driver_.AG_Init(0x0313, nullptr) == 0;
    PassOnNews();
    if (!prepared) return false;
    const bool downloaded = driver_.AG_Init(0x0314, nullptr) == 0;
    PassOnNews();
    return downloaded;
}

void DebugSession::Reset() {
    driver_.AG_Init(0x040D, nullptr);
    driver_.AG_GoStep(0, 0, nullptr);  // a refresh: the PC cell shows the reset
    PassOnNews();
}

StopCause DebugSession::Go(std::optional<std::uint16_t> until, unsigned stopAfterMs) {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool timedOut = false;
    std::thread stopper;
    if (stopAfterMs > 0) {
        stopper = std::thread([&] {
            std::unique_lock lock(mutex);
            if (!finished.wait_for(lock, std::chrono::milliseconds(stopAfterMs), [&] { return done; })) {
                timedOut = true;
                lock.unlock();
                RequestStop();
            }
        });
    }
    stopRequestedByUser_ = false;
    running_ = true;
    if (until) {
        AddressRecord request{kCode | *until, 0, 0};
        driver_.AG_GoStep(3, 0, &request);
    } else {
        driver_.AG_GoStep(4, 0, nullptr);
    }
    running_ = false;
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_all();
    if (stopper.joinable()) stopper.join();
    PassOnNews();

    if (timedOut) return StopCause::TimedOut;
    if (stopRequestedByUser_) return StopCause::Interrupted;
    if (until && Pc() == *until) return StopCause::UntilReached;
    if (BreakpointAt(Pc()) != nullptr) return StopCause::Breakpoint;
    return StopCause::Other;
}

void DebugSession::StepInstruction() {
    running_ = true;
    driver_.AG_GoStep(2, 1, nullptr);
    running_ = false;
    PassOnNews();
}

void DebugSession::RequestStop() {
    if (!running_) return;
    stopRequestedByUser_ = true;
    driver_.AG_GoStep(1, 0, nullptr);
}

bool DebugSession::AddBreakpoint(std::uint16_t address, std::int32_t passCount, const std::string& where,
                                 std::string* error) {
    AddressRecord request{kCode | address, 0, 0};
    driver_.AG_BpInfo(11, &request);
    PassOnNews();
    // The driver tells the user of a refusal in a box and leaves the
    // address unmarked; the IDE would not list such a breakpoint.
    AddressRecord query{kCode | address, 0, 0};
    if ((driver_.AG_BpInfo(1, &query) & kAttrBreak) == 0) {
        if (error != nullptr) *error = "the probe takes at most five breakpoints; delete one first";
        return false;
    }
    Breakpoint breakpoint;
    breakpoint.number = nextBreakpoint_++;
    breakpoint.address = kCode | address;
    breakpoint.passCount = passCount;
    breakpoint.where = where;
    breakpoint.record = &host_.AddBreakpoint(kBreakExec, true, kCode | address, passCount);
    breakpoints_.push_back(breakpoint);
    return true;
}

bool DebugSession::DeleteBreakpoint(int number) {
    for (auto it = breakpoints_.begin(); it != breakpoints_.end(); ++it) {
        if (it->number != number) continue;
        AddressRecord request{it->address, 0, 0};
        driver_.AG_BpInfo(10, &request);
        host_.RemoveBreakpoint(it->record);
        breakpoints_.erase(it);
        // Another breakpoint on the same address keeps it marked.
        for (const Breakpoint& other : breakpoints_) {
            if (other.address == request.address && Enabled(other)) {
                AddressRecord again{other.address, 0, 0};
                driver_.AG_BpInfo(8, &again);
            }
        }
        PassOnNews();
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
        AddressRecord request{breakpoint.address, 0, 0};
        driver_.AG_BpInfo(enabled ? 8 : 9, &request);
        PassOnNews();
        return true;
    }
    return false;
}

const Breakpoint* DebugSession::BreakpointAt(std::uint16_t address) const {
    for (const Breakpoint& breakpoint : breakpoints_) {
        if ((breakpoint.address & 0xFFFF) == address && Enabled(breakpoint)) return &breakpoint;
    }
    return nullptr;
}

std::vector<DebugSession::RegisterLine> DebugSession::Registers() {
    std::vector<RegisterLine> lines;
    if (!host_.registerWindow) return lines;
    const RegisterWindowDescriptor& window = *host_.registerWindow;
    window.format(window.items, 0x80000000u);  // the snapshot after a stop
    for (std::uint32_t i = 0; i < window.itemCount; ++i) {
        RegisterItem& item = window.items[i];
        window.format(&item, 0);
        if (item.name[0] == '\0') continue;
        std::string name = item.name;
        if (item.isPc) name = "pc";
        std::string value = item.text;
        while (!value.empty() && value.back() == ' ') value.pop_back();
        lines.push_back({name, value, item.changed != 0});
    }
    PassOnNews();
    return lines;
}

bool DebugSession::SetRegister(const std::string& name, std::uint32_t value) {
    if (!host_.registerWindow) return false;
    const RegisterWindowDescriptor& window = *host_.registerWindow;
    const std::string wanted = name == "pc" ? "PC  $" : name;
    for (std::uint32_t i = 0; i < window.itemCount; ++i) {
        if (wanted != window.items[i].name) continue;
        const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                       static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
        const bool taken = window.apply(&window.items[i], bytes) == 1;
        PassOnNews();
        return taken;
    }
    return false;
}

bool DebugSession::Read(TargetAddress address, std::uint32_t count, std::vector<std::uint8_t>& bytes) {
    const bool ok = host_.ReadMemory(address, bytes, count) == 0;
    PassOnNews();
    return ok;
}

bool DebugSession::Write(TargetAddress address, const std::vector<std::uint8_t>& bytes) {
    const bool ok = host_.WriteMemory(address, bytes) == 0;
    PassOnNews();
    return ok;
}

void DebugSession::PassOnNews() {
    for (; outputsSeen_ < host_.outputs.size(); ++outputsSeen_) {
        if (observer_.output) observer_.output(host_.outputs[outputsSeen_].text);
    }
    for (; boxesSeen_ < host_.boxes.size(); ++boxesSeen_) {
        if (observer_.messageBox) observer_.messageBox(host_.boxes[boxesSeen_].caption, host_.boxes[boxesSeen_].text);
    }
    for (; progressSeen_ < host_.progress.size(); ++progressSeen_) {
        const host::ProgressEvent& event = host_.progress[progressSeen_];
        if (event.job == 1) currentLabel_ = event.label;
        if (observer_.progress) observer_.progress(currentLabel_, event.percent, event.job == 2);
    }
}

}  // namespace zelkar::tool
