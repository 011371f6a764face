// A HID port between the driver and another port that fails the nth write
// from now with a given error code, the ones before it going through: for
// faults in the middle of an operation.
#pragma once

#include <zelkar/zelkar_native.h>

#include <cstdint>

namespace zelkar::testing {

class FailingWriteLine {
public:
    FailingWriteLine() = default;
    FailingWriteLine(const FailingWriteLine&) = delete;
    FailingWriteLine& operator=(const FailingWriteLine&) = delete;

    // The port to hand the platform; it stays valid as long as this line.
    ZelkarHidPort Wrap(const ZelkarHidPort& inner) {
        inner_ = inner;
        return ZelkarHidPort{
            this,
            [](void* c, ZelkarHidDeviceInfo* d, int n) { return Inner(c).enumerate(Inner(c).context, d, n); },
            [](void* c, const char* p) { return Inner(c).open(Inner(c).context, p); },
            &FailingWriteLine::WriteThrough,
            [](void* c, intptr_t d, uint8_t* r, unsigned t) { return Inner(c).read(Inner(c).context, d, r, t); },
            [](void* c, intptr_t d) { Inner(c).close(Inner(c).context, d); }};
    }

    // 1: the next write fails.
    void FailWriteNumber(int nth, std::uint32_t error = 31) {
        writeCountdown_ = nth;
        writeError_ = error;
    }

private:
    static const ZelkarHidPort& Inner(void* context) { return static_cast<FailingWriteLine*>(context)->inner_; }
    static std::uint32_t WriteThrough(void* context, intptr_t device, const uint8_t* report, unsigned timeoutMs) {
        auto* self = static_cast<FailingWriteLine*>(context);
        if (self->writeCountdown_ > 0 && --self->writeCountdown_ == 0) return self->writeError_;
        return self->inner_.write(self->inner_.context, device, report, timeoutMs);
    }

    ZelkarHidPort inner_{};
    int writeCountdown_ = 0;
    std::uint32_t writeError_ = 31;
};

}  // namespace zelkar::testing
