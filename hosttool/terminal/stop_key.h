// Ctrl-C while the target runs: the signal handler only wakes a thread of
// our own, and that thread asks the driver to stop, from outside the thread
// that is blocked in the go, as the IDE's stop button does.
#pragma once

#include <functional>
#include <thread>

namespace zelkar::tool {

class StopKey {
public:
    explicit StopKey(std::function<void()> onPress);
    ~StopKey();
    StopKey(const StopKey&) = delete;
    StopKey& operator=(const StopKey&) = delete;

private:
    std::function<void()> onPress_;
    int pipe_[2] = {-1, -1};
    std::thread watcher_;
};

}  // namespace zelkar::tool
