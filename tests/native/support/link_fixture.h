// The probe command layer on its own, without a driver object: a link on the
// fake platform with one simulated probe on its bus, the flags, a code image
// and a host channel that keeps what it is told.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "driver/link/probe_commands.h"
#include "platform/common/gbk_text.h"
#include "platform/fake/fake_platform.h"
#include "simprobe/simulated_hid_bus.h"
#include "tests/native/support/failing_write_line.h"
#include "tests/native/support/request_headers.h"

namespace zelkar::testing {

// Texts and boxes as the user would read them (UTF-8); every box is answered OK.
class RecordingHostChannel final : public HostChannel {
public:
    struct ShownBox {
        std::string text;
        std::string caption;
        unsigned style;
    };

    void Output(const char* text) override { outputs.push_back(GbkToUtf8(text)); }
    int Box(const char* text, const char* caption, unsigned style) override {
        boxes.push_back({GbkToUtf8(text), GbkToUtf8(caption), style});
        return kAnswerOk;
    }
    std::intptr_t CallHost(std::uint32_t, void*) override { return 0; }

    std::vector<std::string> outputs;
    std::vector<ShownBox> boxes;
};

class LinkFixture : public ::testing::Test {
protected:
    LinkFixture() { platform.SetHidPort(&port); }
    ~LinkFixture() override {
        link.closeHidDevice();
        link.CloseLinkMutex();
        platform.SetHidPort(nullptr);
    }

    // Connects the way a session start does (the lock, the device, the
    // greeting) and forgets the greeting's report.
    void Connect() {
        ASSERT_EQ(commands.InitTarget(), ProbeResult::Done);
        probe->ClearRecord();
    }

    // The PC the probe tells, for a read expected to succeed.
    TargetAddress Pc() {
        TargetAddress pc = 0;
        EXPECT_EQ(commands.ReadPC(pc), ProbeResult::Done);
        return pc;
    }

    // Whether another thread can take the link lock now. The lock is
    // recursive, so taking it again on the test's thread cannot see a leak.
    bool LockFreeForAnotherThread() {
        bool taken = false;
        std::thread([&] {
            taken = platform.waitMutex(link.linkMutex, 0) == MutexWait::Obtained;
            if (taken) platform.releaseMutex(link.linkMutex);
        }).join();
        return taken;
    }

    std::vector<std::string> RequestHeaders() const { return testing::RequestHeaders(*probe); }
    // The nth write from now (1: the next) fails with this error code.
    void FailWriteNumber(int nth, std::uint32_t error = 31) { line.FailWriteNumber(nth, error); }

    FakePlatform platform;
    sim::SimulatedHidBus bus;
    std::shared_ptr<sim::SimulatedProbe> probe = bus.AddProbe();
    FailingWriteLine line;
    ZelkarHidPort port = line.Wrap(bus.Port());
    ProbeLink link{platform};
    ProbeFlags flags;
    RecordingHostChannel host;
    CodeImage image{};
    ProbeCommands commands{link, flags, host, image};
};

}  // namespace zelkar::testing
