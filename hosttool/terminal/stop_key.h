// Ctrl-C while the target runs asks the driver to stop, from outside the
// thread that is blocked in the go, as the IDE's stop button does. On Linux
// the signal handler only wakes a thread of our own that asks; on Windows
// the console runs its control handler on a thread of its own, which asks.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dap/server.h"

namespace zelkar::tool {

class StopKey {
public:
    explicit StopKey(std::function<void()> onPress);
    ~StopKey();
    StopKey(const StopKey&) = delete;
    StopKey& operator=(const StopKey&) = delete;

    struct Watch;  // the system's side

private:
    std::unique_ptr<Watch> watch_;
};

// The signals that would kill the tool mid-session (SIGINT, SIGTERM,
// SIGHUP; on Windows Ctrl-C, Ctrl-Break and the console closing) ask it to
// end the session instead: a download finishes or stops between its
// halves, a running target is stopped, debug mode is left and the options
// written back. While a StopKey lives, SIGINT presses it instead when
// `stopKeyTakes` says so. SIGPIPE is ignored: a reader that went away
// makes writes fail, not the tool die.
class SessionSignals {
public:
    // onEnd runs on a thread of its own at every signal that asks the end,
    // and again now and then until the session is over (POSIX).
    explicit SessionSignals(std::function<void(int signal)> onEnd);
    ~SessionSignals();
    SessionSignals(const SessionSignals&) = delete;
    SessionSignals& operator=(const SessionSignals&) = delete;

    // The first signal that asked the end; 0 while none has.
    int Received() const;
    // Whether SIGINT presses the StopKey (true) or asks the end.
    void SetStopKeyTakes(std::function<bool()> stopKeyTakes);
    // The signal's name as users know it ("SIGINT", "Ctrl-C").
    static std::string Name(int signal);
    // While one lives, the thread that made it is woken from a blocking
    // read of its input when an end is asked (the read fails as at its
    // end); nothing else it does is disturbed.
    class InputWait {
    public:
        explicit InputWait(SessionSignals& signals);
        ~InputWait();
        InputWait(const InputWait&) = delete;
        InputWait& operator=(const InputWait&) = delete;

    private:
        SessionSignals& signals_;
    };
    // zelkar dap's input on these descriptors, which ends like a closed one
    // when an end is asked; nullopt where the system's own is to be used.
    std::optional<dap::ByteStream> AdapterStream(int inFd, int outFd);
    // After an end is asked, the adapter's connection on 127.0.0.1:port
    // is read as closed; false where that cannot be done.
    bool EndConnectionsOnPort(unsigned port);

    struct Hub;  // the system's side

private:
    Hub& hub_;
};

}  // namespace zelkar::tool
