// A driver on the fake platform whose HID devices are a simulated bus with
// one probe on it, and the IDE with its cells handed over; no session yet.
// The shared set-up (tests/common/driver_on_simulated_probe.h) with a line
// that can fail one write.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/common/driver_on_simulated_probe.h"

namespace zelkar::testing {

class ProbeFixture : public ::testing::Test {
protected:
    ProbeFixture() : world_(ProbeSetup()) {}

    // Connects the way a session start does (the lock, the device, the greeting)
    // and forgets the greeting's report.
    void Connect() {
        ASSERT_EQ(driver.probe.InitTarget(), 0);
        probe->ClearRecord();
    }

    // Bytes 1-8 of every report the host wrote, as "00 05 0B 00 34 12 00 01".
    std::vector<std::string> RequestHeaders() const {
        std::vector<std::string> headers;
        for (const sim::Report& report : probe->WrittenReports()) headers.push_back(Header(report));
        return headers;
    }

    static std::string Header(const sim::Report& report) {
        std::string text;
        char byte[4];
        for (int i = 1; i <= 8; ++i) {
            std::snprintf(byte, sizeof byte, i == 1 ? "%02X" : " %02X", report[i]);
            text += byte;
        }
        return text;
    }

    // The nth write from now (1: the next) fails with this error code, the
    // ones before it go through: for faults in the middle of an operation.
    void FailWriteNumber(int nth, std::uint32_t error = 31) {
        writeCountdown_ = nth;
        writeError_ = error;
    }

private:
    SimulatedProbeSetup ProbeSetup() {
        SimulatedProbeSetup setup;
        setup.options.reset();
        setup.start = false;
        setup.line = [this](const ZelkarHidPort& busPort) {
            inner_ = busPort;
            return ZelkarHidPort{
                this,
                [](void* c, ZelkarHidDeviceInfo* d, int n) { return Inner(c).enumerate(Inner(c).context, d, n); },
                [](void* c, const char* p) { return Inner(c).open(Inner(c).context, p); },
                &ProbeFixture::WriteThrough,
                [](void* c, intptr_t d, uint8_t* r, unsigned t) { return Inner(c).read(Inner(c).context, d, r, t); },
                [](void* c, intptr_t d) { Inner(c).close(Inner(c).context, d); }};
        };
        return setup;
    }
    static const ZelkarHidPort& Inner(void* context) { return static_cast<ProbeFixture*>(context)->inner_; }
    static std::uint32_t WriteThrough(void* context, intptr_t device, const uint8_t* report, unsigned timeoutMs) {
        auto* self = static_cast<ProbeFixture*>(context);
        if (self->writeCountdown_ > 0 && --self->writeCountdown_ == 0) return self->writeError_;
        return self->inner_.write(self->inner_.context, device, report, timeoutMs);
    }

    // Before the world: its line uses them.
    ZelkarHidPort inner_{};
    int writeCountdown_ = 0;
    std::uint32_t writeError_ = 31;
    DriverOnSimulatedProbe world_;

protected:
    FakePlatform& platform = world_.fake;
    sim::SimulatedHidBus& bus = world_.bus;
    std::shared_ptr<sim::SimulatedProbe>& probe = world_.probe;
    ZelkarHidPort& port = world_.port;  // what the driver's HID devices are
    Driver& driver = world_.driver;
    host::InstanceCalls& calls = world_.calls;
    host::FakeHost& host = world_.host;
};

}  // namespace zelkar::testing
