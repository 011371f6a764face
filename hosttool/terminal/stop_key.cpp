#include "hosttool/terminal/stop_key.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace zelkar::tool {
namespace {

int wakeFd = -1;

void OnInterrupt(int) {
    const int saved = errno;
    const char key = 'c';
    if (wakeFd >= 0) [[maybe_unused]]
        auto written = ::write(wakeFd, &key, 1);
    errno = saved;
}

}  // namespace

StopKey::StopKey(std::function<void()> onPress) : onPress_(std::move(onPress)) {
    if (::pipe2(pipe_, O_CLOEXEC) != 0) return;
    wakeFd = pipe_[1];
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    watcher_ = std::thread([this] {
        char key;
        while (true) {
            const ssize_t got = ::read(pipe_[0], &key, 1);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0 || key == 'q') return;
            onPress_();
        }
    });
}

StopKey::~StopKey() {
    signal(SIGINT, SIG_DFL);
    wakeFd = -1;
    if (watcher_.joinable()) {
        const char quit = 'q';
        [[maybe_unused]] auto written = ::write(pipe_[1], &quit, 1);
        watcher_.join();
    }
    if (pipe_[0] >= 0) ::close(pipe_[0]);
    if (pipe_[1] >= 0) ::close(pipe_[1]);
}

}  // namespace zelkar::tool
