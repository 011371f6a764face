// Where the tool writes: standard output for what the user asked for,
// standard error for errors. Lines from two threads (a stop report and the
// simulated chip's serial output) never interleave within a write.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace zelkar::tool {

class Console {
public:
    using Sink = std::function<void(std::string_view)>;
    Console(Sink out, Sink err, bool highlight) : out_(std::move(out)), err_(std::move(err)), highlight_(highlight) {}

    void Print(std::string_view text) {
        std::lock_guard lock(mutex_);
        out_(text);
    }
    void Error(std::string_view text) {
        std::lock_guard lock(mutex_);
        err_(text);
    }
    // Terminal attributes only when writing to a terminal.
    bool Highlights() const { return highlight_; }
    std::string Highlighted(std::string_view text) const {
        return highlight_ ? "\x1b[7m" + std::string(text) + "\x1b[0m" : std::string(text);
    }

private:
    Sink out_, err_;
    bool highlight_;
    std::mutex mutex_;
};

}  // namespace zelkar::tool
