// Ctrl-C while the target runs asks the driver to stop, from outside the
// thread that is blocked in the go, as the IDE's stop button does. On Linux
// the signal handler only wakes a thread of our own that asks; on Windows
// the console runs its control handler on a thread of its own, which asks.
#pragma once

#include <functional>
#include <memory>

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

}  // namespace zelkar::tool
