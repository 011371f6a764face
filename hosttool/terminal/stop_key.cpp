#include "hosttool/terminal/stop_key.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

namespace zelkar::tool {

// One per process: the handlers only write the signal's number into a
// pipe; a thread of its own reads it and does what the signal asks.
struct SessionSignals::Hub {
    int signalPipe[2] = {-1, -1};
    int endPipe[2] = {-1, -1};  // written once, at the first end: readable from then on
    std::mutex mutex;
    int stopKeys = 0, sessions = 0;
    std::function<void()> stopKeyPress;
    std::function<bool()> stopKeyTakes;
    std::function<void(int)> onEnd;
    std::atomic<int> received{0};
    unsigned endPort = 0;
    // The thread to wake from its input, while it waits there.
    bool inputWaiting = false;
    pthread_t inputThread{};

    static Hub& Get();
    void Watch();
    void End(int signal);
    void InstallInterrupt();
    void RemoveInterrupt();
};

namespace {

constexpr int kWakeSignal = SIGUSR2;  // to the thread that waits for input
const std::chrono::milliseconds kRepeat{20};

std::atomic<int> signalFd{-1};

void OnSignal(int signal) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    if (const int fd = signalFd.load(); fd >= 0) [[maybe_unused]]
        auto written = ::write(fd, &byte, 1);
    errno = saved;
}

void OnWake(int) {}  // only makes the blocking read fail with EINTR

void Handle(int signal, void (*handler)(int), bool restart) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = restart ? SA_RESTART : 0;
    sigaction(signal, &action, nullptr);
}

// The adapter's connection to 127.0.0.1:port (and the listening socket)
// reads as closed from now on.
void ShutDownPort(unsigned port) {
    rlimit limit{};
    const rlim_t highest = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536 ? limit.rlim_cur : 65536;
    for (int fd = 0; fd < static_cast<int>(highest); ++fd) {
        sockaddr_in address{};
        socklen_t size = sizeof address;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 || address.sin_family != AF_INET ||
            ntohs(address.sin_port) != port) {
            continue;
        }
        // The connection still carries the session's last words; a
        // listening socket takes no client any more.
        sockaddr_in peer{};
        socklen_t peerSize = sizeof peer;
        const bool connected = getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0;
        shutdown(fd, connected ? SHUT_RD : SHUT_RDWR);
    }
}

}  // namespace

SessionSignals::Hub& SessionSignals::Hub::Get() {
    // Never destroyed: the handlers and the watching thread may outlive main.
    static Hub* hub = [] {
        auto* made = new Hub;
        if (::pipe2(made->signalPipe, O_CLOEXEC) != 0 || ::pipe2(made->endPipe, O_CLOEXEC) != 0) return made;
        signalFd = made->signalPipe[1];
        std::thread([made] { made->Watch(); }).detach();
        return made;
    }();
    return *hub;
}

void SessionSignals::Hub::Watch() {
    for (;;) {
        bool again = false;
        {
            // After an end was asked, the input is woken and the end asked
            // again until the session is over: a go that began just after
            // the signal is stopped too.
            std::lock_guard lock(mutex);
            again = received != 0 && sessions > 0;
            if (again && inputWaiting) pthread_kill(inputThread, kWakeSignal);
            if (again && onEnd) onEnd(received);
        }
        pollfd watched{signalPipe[0], POLLIN, 0};
        const int ready = poll(&watched, 1, again ? static_cast<int>(kRepeat.count()) : -1);
        if (ready <= 0) continue;
        unsigned char byte = 0;
        if (::read(signalPipe[0], &byte, 1) != 1) continue;
        const int signal = byte;
        // Under the lock, so that neither runs into the end of its owner.
        std::lock_guard lock(mutex);
        if (signal == SIGINT && stopKeys > 0 && (!stopKeyTakes || sessions == 0 || stopKeyTakes())) {
            if (stopKeyPress) stopKeyPress();
        } else if (sessions > 0) {
            End(signal);
        }
    }
}

// Called with the lock held.
void SessionSignals::Hub::End(int signal) {
    if (received == 0) {
        received = signal;
        const char byte = 'e';
        [[maybe_unused]] auto written = ::write(endPipe[1], &byte, 1);
        if (endPort != 0) ShutDownPort(endPort);
    }
    if (onEnd) onEnd(signal);
}

void SessionSignals::Hub::InstallInterrupt() {
    if (stopKeys + sessions == 1) Handle(SIGINT, &OnSignal, true);
}

void SessionSignals::Hub::RemoveInterrupt() {
    if (stopKeys + sessions == 0) signal(SIGINT, SIG_DFL);
}

struct StopKey::Watch {};

StopKey::StopKey(std::function<void()> onPress) : watch_(std::make_unique<Watch>()) {
    SessionSignals::Hub& hub = SessionSignals::Hub::Get();
    std::lock_guard lock(hub.mutex);
    hub.stopKeyPress = std::move(onPress);
    ++hub.stopKeys;
    hub.InstallInterrupt();
}

StopKey::~StopKey() {
    SessionSignals::Hub& hub = SessionSignals::Hub::Get();
    std::lock_guard lock(hub.mutex);
    --hub.stopKeys;
    hub.stopKeyPress = nullptr;
    hub.RemoveInterrupt();
}

SessionSignals::SessionSignals(std::function<void(int signal)> onEnd) : hub_(Hub::Get()) {
    std::lock_guard lock(hub_.mutex);
    hub_.onEnd = std::move(onEnd);
    ++hub_.sessions;
    hub_.InstallInterrupt();
    Handle(SIGTERM, &OnSignal, true);
    Handle(SIGHUP, &OnSignal, true);
    Handle(kWakeSignal, &OnWake, false);
    signal(SIGPIPE, SIG_IGN);
}

SessionSignals::~SessionSignals() {
    std::lock_guard lock(hub_.mutex);
    --hub_.sessions;
    hub_.onEnd = nullptr;
    hub_.endPort = 0;
    hub_.RemoveInterrupt();
    // What comes after the session ends may be killed as usual.
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
}

int SessionSignals::Received() const { return hub_.received; }

void SessionSignals::SetStopKeyTakes(std::function<bool()> stopKeyTakes) {
    std::lock_guard lock(hub_.mutex);
    hub_.stopKeyTakes = std::move(stopKeyTakes);
}

std::string SessionSignals::Name(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "signal " + std::to_string(signal);
    }
}

SessionSignals::InputWait::InputWait(SessionSignals& signals) : signals_(signals) {
    std::lock_guard lock(signals_.hub_.mutex);
    signals_.hub_.inputWaiting = true;
    signals_.hub_.inputThread = pthread_self();
}

SessionSignals::InputWait::~InputWait() {
    std::lock_guard lock(signals_.hub_.mutex);
    signals_.hub_.inputWaiting = false;
}

std::optional<dap::ByteStream> SessionSignals::AdapterStream(int inFd, int outFd) {
    const int endFd = hub_.endPipe[0];
    if (endFd < 0) return std::nullopt;
    dap::ByteStream stream;
    stream.read = [inFd, endFd](char* buffer, std::size_t size) -> long {
        for (;;) {
            pollfd fds[2] = {{inFd, POLLIN, 0}, {endFd, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return -1;
            }
            if (fds[1].revents != 0) return 0;  // an end was asked: as if the client had closed
            const ssize_t n = ::read(inFd, buffer, size);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return static_cast<long>(n);
        }
    };
    stream.write = [outFd](const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(outFd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    };
    return stream;
}

bool SessionSignals::EndConnectionsOnPort(unsigned port) {
    std::lock_guard lock(hub_.mutex);
    hub_.endPort = port;
    if (hub_.received != 0) ShutDownPort(port);
    return true;
}

}  // namespace zelkar::tool
