// Ctrl-C and Ctrl-Break on the Windows console. The system calls the
// control handler on a new thread of its own, so the handler may ask the
// driver to stop itself; the lock keeps it from running into the key's end.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>

#include "hosttool/terminal/stop_key.h"

namespace zelkar::tool {

struct StopKey::Watch {
    std::function<void()> onPress;
};

struct SessionSignals::Hub {
    std::mutex mutex;
    std::condition_variable sessionGone;
    StopKey::Watch* stopKey = nullptr;
    std::function<bool()> stopKeyTakes;
    std::function<void(int)> onEnd;
    int received = 0;
    int sessions = 0;

    static Hub& Get() {
        static Hub hub;
        return hub;
    }
};

namespace {

// Closing the console ends the process once the handler returns: the
// handler gives the session this long to end first.
constexpr std::chrono::seconds kCloseGrace{4};

BOOL WINAPI OnControl(DWORD event) {
    SessionSignals::Hub& hub = SessionSignals::Hub::Get();
    std::unique_lock lock(hub.mutex);
    const bool key = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    if (key && hub.stopKey != nullptr && (hub.sessions == 0 || !hub.stopKeyTakes || hub.stopKeyTakes())) {
        hub.stopKey->onPress();
        return TRUE;
    }
    if (hub.sessions == 0) return key && hub.stopKey != nullptr;  // closing, logoff: the default
    const int signal = key ? SIGINT : SIGTERM;
    if (hub.received == 0) hub.received = signal;
    const std::function<void(int)> ending = hub.onEnd;
    lock.unlock();
    if (ending) ending(signal);
    if (key) return TRUE;
    lock.lock();
    hub.sessionGone.wait_for(lock, kCloseGrace, [&] { return hub.sessions == 0; });
    return TRUE;
}

void Register() {
    // A program started in a new process group has Ctrl-C turned off:
    // turned on again, it stops the target as Ctrl-Break does.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(&OnControl, TRUE);
}

}  // namespace

StopKey::StopKey(std::function<void()> onPress) : watch_(std::make_unique<Watch>()) {
    watch_->onPress = std::move(onPress);
    SessionSignals::Hub& hub = SessionSignals::Hub::Get();
    {
        std::lock_guard lock(hub.mutex);
        hub.stopKey = watch_.get();
    }
    Register();
}

StopKey::~StopKey() {
    SessionSignals::Hub& hub = SessionSignals::Hub::Get();
    std::lock_guard lock(hub.mutex);
    hub.stopKey = nullptr;
    if (hub.sessions == 0) SetConsoleCtrlHandler(&OnControl, FALSE);
}

SessionSignals::SessionSignals(std::function<void(int signal)> onEnd) : hub_(Hub::Get()) {
    {
        std::lock_guard lock(hub_.mutex);
        hub_.onEnd = std::move(onEnd);
        ++hub_.sessions;
    }
    Register();
}

SessionSignals::~SessionSignals() {
    {
        std::lock_guard lock(hub_.mutex);
        --hub_.sessions;
        hub_.onEnd = nullptr;
        if (hub_.stopKey == nullptr) SetConsoleCtrlHandler(&OnControl, FALSE);
    }
    hub_.sessionGone.notify_all();
}

int SessionSignals::Received() const {
    std::lock_guard lock(hub_.mutex);
    return hub_.received;
}

void SessionSignals::SetStopKeyTakes(std::function<bool()> stopKeyTakes) {
    std::lock_guard lock(hub_.mutex);
    hub_.stopKeyTakes = std::move(stopKeyTakes);
}

std::string SessionSignals::Name(int signal) {
    if (signal == SIGINT) return "Ctrl-C";
    return "the console's closing";
}

// The console's reads are not woken: a session at its prompt ends at the
// next line, or when the console closes.
SessionSignals::InputWait::InputWait(SessionSignals& signals) : signals_(signals) {}
SessionSignals::InputWait::~InputWait() = default;

std::optional<dap::ByteStream> SessionSignals::AdapterStream(int, int) { return std::nullopt; }

bool SessionSignals::EndConnectionsOnPort(unsigned) { return false; }

}  // namespace zelkar::tool
