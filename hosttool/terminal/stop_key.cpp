#include "hosttool/terminal/stop_key.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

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

struct StopKey::Watch {
    std::function<void()> onPress;
    int pipe[2] = {-1, -1};
    std::thread watcher;
};

StopKey::StopKey(std::function<void()> onPress) : watch_(std::make_unique<Watch>()) {
    watch_->onPress = std::move(onPress);
    if (::pipe2(watch_->pipe, O_CLOEXEC) != 0) return;
    wakeFd = watch_->pipe[1];
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    watch_->watcher = std::thread([watch = watch_.get()] {
        char key;
        while (true) {
            const ssize_t got = ::read(watch->pipe[0], &key, 1);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0 || key == 'q') return;
            watch->onPress();
        }
    });
}

StopKey::~StopKey() {
    signal(SIGINT, SIG_DFL);
    wakeFd = -1;
    if (watch_->watcher.joinable()) {
        const char quit = 'q';
        [[maybe_unused]] auto written = ::write(watch_->pipe[1], &quit, 1);
        watch_->watcher.join();
    }
    if (watch_->pipe[0] >= 0) ::close(watch_->pipe[0]);
    if (watch_->pipe[1] >= 0) ::close(watch_->pipe[1]);
}

}  // namespace zelkar::tool
