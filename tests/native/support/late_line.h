// A HID port between the driver and another port, on a clock of its own:
// every read that finds nothing has waited its whole time-out, so the time
// an exchange would have taken on a real line adds up without any waiting.
// One answer can be held back and arrive a given time after the read that
// asked for it gave up (kReportTimeoutMs). Each written report can be seen
// before it goes on (to aim a fault at one request).
#pragma once

#include <zelkar/zelkar_native.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

#include "driver/link/probe_link.h"

namespace zelkar::testing {

class LateLine {
public:
    explicit LateLine(ZelkarHidPort inner) : inner_(inner) {}
    LateLine(const LateLine&) = delete;
    LateLine& operator=(const LateLine&) = delete;

    ZelkarHidPort Port() {
        ZelkarHidPort port = inner_;
        port.context = this;
        port.enumerate = [](void* c, ZelkarHidDeviceInfo* d, int n) {
            return Self(c).inner_.enumerate(Self(c).inner_.context, d, n);
        };
        port.open = [](void* c, const char* p) { return Self(c).inner_.open(Self(c).inner_.context, p); };
        port.write = [](void* c, intptr_t d, const uint8_t* r, unsigned t) { return Self(c).Write(d, r, t); };
        port.read = [](void* c, intptr_t d, uint8_t* r, unsigned t) { return Self(c).Read(d, r, t); };
        port.close = [](void* c, intptr_t d) { Self(c).inner_.close(Self(c).inner_.context, d); };
        return port;
    }
    // The next answer arrives lateMs after its read gave up.
    void HoldNextAnswer(unsigned lateMs) {
        holding_ = true;
        lateMs_ = lateMs;
    }
    // Nothing held back any more (a held answer is dropped).
    void Release() {
        holding_ = false;
        hasHeld_ = false;
    }

    // Called with every report the driver writes, before it goes on.
    std::function<void(const std::uint8_t* report)> beforeWrite;

    // The line's clock: the time the reads have waited so far.
    std::uint64_t NowMs() const { return now_; }
    // The longest time-out a read or write was given.
    unsigned LongestTimeoutMs() const { return longestTimeoutMs_; }
    // Answers held back so far.
    unsigned AnswersHeld() const { return answersHeld_; }

private:
    static LateLine& Self(void* context) { return *static_cast<LateLine*>(context); }
    std::uint32_t Write(intptr_t device, const uint8_t* report, unsigned timeoutMs) {
        longestTimeoutMs_ = std::max(longestTimeoutMs_, timeoutMs);
        if (beforeWrite) beforeWrite(report);
        return inner_.write(inner_.context, device, report, timeoutMs);
    }
    int Read(intptr_t device, uint8_t* report, unsigned timeoutMs) {
        longestTimeoutMs_ = std::max(longestTimeoutMs_, timeoutMs);
        if (holding_) {
            holding_ = false;
            if (inner_.read(inner_.context, device, held_.data(), 0) == 1) {
                due_ = now_ + kReportTimeoutMs + lateMs_;
                hasHeld_ = true;
                ++answersHeld_;
            }
        }
        if (hasHeld_ && due_ <= now_ + timeoutMs) {
            hasHeld_ = false;
            now_ = std::max(now_, due_);
            std::copy(held_.begin(), held_.end(), report);
            return 1;
        }
        if (hasHeld_) {
            now_ += timeoutMs;
            return 0;
        }
        const int result = inner_.read(inner_.context, device, report, timeoutMs);
        if (result == 0) now_ += timeoutMs;
        return result;
    }

    ZelkarHidPort inner_;
    std::uint64_t now_ = 0;
    bool holding_ = false;
    bool hasHeld_ = false;
    unsigned lateMs_ = 0;
    std::uint64_t due_ = 0;
    std::array<std::uint8_t, 65> held_{};
    unsigned longestTimeoutMs_ = 0;
    unsigned answersHeld_ = 0;
};

}  // namespace zelkar::testing
