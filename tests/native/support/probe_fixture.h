// A driver on the fake platform whose HID devices are a simulated bus with
// one probe on it, and the IDE with its cells handed over; no session yet.
// The shared set-up (tests/common/driver_on_simulated_probe.h) with a line
// that can fail one write.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/driver_on_simulated_probe.h"
#include "tests/native/support/failing_write_line.h"
#include "tests/native/support/request_headers.h"

namespace zelkar::testing {

class ProbeFixture : public ::testing::Test {
protected:
    ProbeFixture() : world_(ProbeSetup()) {}

    // Connects the way a session start does (the lock, the device, the greeting)
    // and forgets the greeting's report.
    void Connect() {
        ASSERT_EQ(driver.probe.InitTarget(), ProbeResult::Done);
        probe->ClearRecord();
    }

    std::vector<std::string> RequestHeaders() const { return testing::RequestHeaders(*probe); }

    // The nth write from now (1: the next) fails with this error code, the
    // ones before it go through: for faults in the middle of an operation.
    void FailWriteNumber(int nth, std::uint32_t error = 31) { line_.FailWriteNumber(nth, error); }

private:
    SimulatedProbeSetup ProbeSetup() {
        SimulatedProbeSetup setup;
        setup.options.reset();
        setup.start = false;
        setup.line = [this](const ZelkarHidPort& busPort) { return line_.Wrap(busPort); };
        return setup;
    }

    // Before the world: its line uses it.
    FailingWriteLine line_;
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
