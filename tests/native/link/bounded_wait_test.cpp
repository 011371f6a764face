// A probe that stops answering must not hang the caller or keep the lock,
// and a late answer must not pass for the answer to the next request.
#include <algorithm>
#include <array>

#include "tests/native/support/probe_fixture.h"

namespace zelkar {
namespace {

class BoundedWaitTest : public testing::ProbeFixture {
protected:
    void SetUp() override { Connect(); }
};

TEST_F(BoundedWaitTest, NoAnswerFailsTheReadAndLogsTheTimeOut) {
    probe->DropAnswers(true);
    EXPECT_EQ(driver.probe.ReadPC(), 0xFF000000u);
    EXPECT_EQ(platform.ErrorLog(),
              (std::vector<std::string>{"HID read timed out\r\n", "ReadPC error! ReadFile\r\n"}));
    std::uint8_t buffer[64];
    EXPECT_EQ(driver.probe.ReadIdata(buffer, 0xF3000000, 64), 1);
    EXPECT_TRUE(driver.link.acquireLink()) << "the lock is free again";
    driver.link.releaseLink();
}

TEST_F(BoundedWaitTest, ALateAnswerIsDrainedBeforeTheNextExchange) {
    probe->GetTarget().SetPc(0x1111);
    probe->DelayNextAnswer();
    EXPECT_EQ(driver.probe.ReadPC(), 0xFF000000u) << "the first read timed out";
    probe->GetTarget().SetPc(0x2222);
    EXPECT_EQ(driver.probe.ReadPC(), 0xFF002222u) << "the stale 0x1111 answer was thrown away";
    EXPECT_EQ(probe->QueuedAnswers(), 0u);
}

TEST_F(BoundedWaitTest, GoEndsWhenTheProbeStopsAnsweringItsPolls) {
    probe->DropAnswers(true);
    driver.probe.GoCmd();
    EXPECT_EQ(platform.ErrorLog().back(), "GoCmd error! ReadFile\r\n");
    EXPECT_EQ(platform.SleptMs(), 300u);
}

TEST_F(BoundedWaitTest, ADeviceGoneMidSessionFailsEveryExchangeAndStaysOpen) {
    probe->Unplug();
    std::uint8_t buffer[64];
    EXPECT_EQ(driver.probe.ReadCode(buffer, 0xFF000000, 64), 1);
    EXPECT_EQ(driver.probe.StepCmd(), 1);
    EXPECT_EQ(driver.probe.ReadPC(), 0xFF000000u & 0xFF000000u);
    EXPECT_TRUE(driver.link.DeviceOpen()) << "no reconnect after an I/O failure";
    EXPECT_EQ(platform.ErrorLog().front(), "ReadCode 01 error:lastError 1167\r\n");
}

// A line on a clock of its own: every read that finds nothing has waited its
// whole time-out. One answer can be held back and arrive a given time after
// the read that asked for it gave up (kReportTimeoutMs).
class LateLine {
public:
    explicit LateLine(ZelkarHidPort inner) : inner_(inner) {}
    ZelkarHidPort Port() {
        ZelkarHidPort port = inner_;
        port.context = this;
        port.enumerate = [](void* c, ZelkarHidDeviceInfo* d, int n) { return Self(c).inner_.enumerate(Self(c).inner_.context, d, n); };
        port.open = [](void* c, const char* p) { return Self(c).inner_.open(Self(c).inner_.context, p); };
        port.write = [](void* c, intptr_t d, const uint8_t* r, unsigned t) { return Self(c).inner_.write(Self(c).inner_.context, d, r, t); };
        port.read = [](void* c, intptr_t d, uint8_t* r, unsigned t) { return Self(c).Read(d, r, t); };
        port.close = [](void* c, intptr_t d) { Self(c).inner_.close(Self(c).inner_.context, d); };
        return port;
    }
    // The next answer arrives lateMs after its read gave up.
    void HoldNextAnswer(unsigned lateMs) {
        holding_ = true;
        lateMs_ = lateMs;
    }

private:
    static LateLine& Self(void* context) { return *static_cast<LateLine*>(context); }
    int Read(intptr_t device, uint8_t* report, unsigned timeoutMs) {
        if (holding_) {
            holding_ = false;
            if (inner_.read(inner_.context, device, held_.data(), 0) == 1) {
                due_ = now_ + kReportTimeoutMs + lateMs_;
                hasHeld_ = true;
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
};

// The drain used to listen 20 ms only: an answer that came later was taken
// for the next request's, and the link stayed one answer behind.
TEST(LateAnswers, AreThrownAwayAndTheLinkStaysInStep) {
    for (const unsigned lateMs : {30u, 300u, 1500u}) {
        FakePlatform platform;
        Driver driver(platform);
        sim::SimulatedHidBus bus;
        auto probe = bus.AddProbe();
        LateLine line(bus.Port());
        const ZelkarHidPort port = line.Port();
        platform.SetHidPort(&port);
        ASSERT_EQ(driver.probe.InitTarget(), 0);
        probe->GetTarget().SetPc(0x1111);
        line.HoldNextAnswer(lateMs);
        EXPECT_EQ(driver.probe.ReadPC(), 0xFF000000u) << lateMs << " ms: the read gave up";
        for (const std::uint16_t pc : {0x2222, 0x3333, 0x4444}) {
            probe->GetTarget().SetPc(pc);
            EXPECT_EQ(driver.probe.ReadPC(), 0xFF000000u | pc) << lateMs << " ms late: in step again";
        }
        platform.SetHidPort(nullptr);
    }
}

}  // namespace
}  // namespace zelkar
