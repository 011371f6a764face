// A probe that stops answering must not hang the caller or keep the lock,
// and a late answer must not pass for the answer to the next request.
#include <functional>
#include <utility>

#include "driver/link/wire_protocol.h"
#include "tests/native/support/late_line.h"
#include "tests/native/support/link_fixture.h"
#include "tests/native/support/probe_fixture.h"

namespace zelkar {
namespace {

class BoundedWaitTest : public testing::LinkFixture {
protected:
    void SetUp() override { Connect(); }
    TargetAddress pc = 0;
};

TEST_F(BoundedWaitTest, NoAnswerFailsTheReadAndLogsTheTimeOut) {
    probe->DropAnswers(true);
    EXPECT_EQ(commands.ReadPC(pc), ProbeResult::NotAnswered);
    EXPECT_EQ(platform.ErrorLog(), (std::vector<std::string>{"HID read timed out\r\n", "ReadPC error! ReadFile\r\n"}));
    std::uint8_t buffer[64];
    EXPECT_EQ(commands.ReadIdata(buffer, SpaceAddress(kSpaceIdata, 0), 64), ProbeResult::NotAnswered);
    EXPECT_TRUE(LockFreeForAnotherThread()) << "the lock is free again";
}

TEST_F(BoundedWaitTest, ALateAnswerIsDrainedBeforeTheNextExchange) {
    probe->GetTarget().SetPc(0x1111);
    probe->DelayNextAnswer();
    EXPECT_EQ(commands.ReadPC(pc), ProbeResult::NotAnswered) << "the first read timed out";
    probe->GetTarget().SetPc(0x2222);
    EXPECT_EQ(Pc(), CodeAddress(0x2222)) << "the stale 0x1111 answer was thrown away";
    EXPECT_EQ(probe->QueuedAnswers(), 0u);
}

// A read that failed used to leave its answer queued, and the next request
// took it for its own (a step status or memory bytes as the PC).
TEST_F(BoundedWaitTest, AFailedReadLeavesNoAnswerForTheNextRequest) {
    std::uint8_t buffer[256];
    const std::pair<const char*, std::function<void()>> exchanges[] = {
        {"PC", [&] { commands.ReadPC(pc); }},
        {"step", [&] { commands.StepCmd(); }},
        {"code", [&] { commands.ReadCode(buffer, SpaceAddress(kSpaceCode, 0), 256); }},
        {"identify", [&] { commands.EraseFlash(true); }},
    };
    for (const auto& [name, exchange] : exchanges) {
        probe->FailNextReads(1);
        exchange();
        probe->GetTarget().SetPc(0x2345);
        EXPECT_EQ(Pc(), CodeAddress(0x2345)) << "after a failed " << name << " read";
        EXPECT_EQ(probe->QueuedAnswers(), 0u) << name;
    }
}

// A thread that ended holding the link lock (on Windows the wait then says
// WAIT_ABANDONED) used to leave it taken for good: every later exchange
// timed out. The lock is the next thread's now, and the answer the dead
// thread asked for is thrown away before the next request.
TEST_F(BoundedWaitTest, AnAbandonedLinkLockIsTakenAndTheLineDrained) {
    probe->GetTarget().SetPc(0x1111);
    ASSERT_TRUE(link.sendRequest(RequestClass::Query, ProbeCommand::ProgramCounter, 0, kQueryAnswerLength));
    probe->GetTarget().SetPc(0x2222);
    platform.AbandonNextMutexWait();
    EXPECT_EQ(Pc(), CodeAddress(0x2222));
    EXPECT_EQ(platform.ErrorLog(), (std::vector<std::string>{"Link lock abandoned\r\n"}));
    EXPECT_EQ(probe->QueuedAnswers(), 0u);
    EXPECT_EQ(Pc(), CodeAddress(0x2222)) << "an ordinary wait after it";
    EXPECT_EQ(platform.ErrorLog().size(), 1u);
}

// Closing the probe used to forget that answers were still due: a session
// ended right after a read gave up, and the next one took those answers
// for its own.
TEST_F(BoundedWaitTest, AnswersStillDueAreDrainedWhenTheProbeIsOpenedAgain) {
    std::uint8_t buffer[128];
    probe->DelayNextAnswer();
    EXPECT_EQ(commands.ReadXdata(buffer, SpaceAddress(kSpaceXdata, 0), 128), ProbeResult::NotAnswered);
    link.closeHidDevice();  // the session ends
    link.CloseLinkMutex();
    ASSERT_EQ(commands.InitTarget(), ProbeResult::Done);  // and the next starts
    probe->GetTarget().SetPc(0x2222);
    EXPECT_EQ(Pc(), CodeAddress(0x2222));
    EXPECT_EQ(probe->QueuedAnswers(), 0u);
}

TEST_F(BoundedWaitTest, GoEndsWhenTheProbeStopsAnsweringItsPolls) {
    probe->DropAnswers(true);
    EXPECT_EQ(commands.GoCmd(), ProbeResult::NotAnswered);
    EXPECT_EQ(platform.ErrorLog().back(), "GoCmd error! ReadFile\r\n");
    EXPECT_EQ(platform.SleptMs(), 300u);
}

class BoundedWaitThroughExportsTest : public testing::ProbeFixture {
protected:
    void SetUp() override { Connect(); }
};

// A go whose status poll or halt failed used to return with the target
// still running, while the IDE was shown it stopped at the PC read after.
TEST_F(BoundedWaitThroughExportsTest, AGoTheLinkGaveUpOnHaltsTheTargetBeforeThePcIsRead) {
    const std::pair<const char*, std::function<void()>> faults[] = {
        {"write", [&] { probe->FailNextWrites(1); }},
        {"read", [&] { probe->FailNextReads(1); }},
        {"silent", [&] { probe->DelayNextAnswer(); }},
        {"halt",
         [&] {  // the stop button, and the halt it asks for fails
             driver.AG_GoStep(kGoStepStop, 0, nullptr);
             probe->FailNextWrites(1);
         }},
    };
    for (const auto& [name, fault] : faults) {
        probe->GetTarget().SetPc(0x0100);  // no breakpoint: runs until halted
        bool armed = true;
        // clang before 16 cannot capture a structured binding: capture a reference to it.
        platform.onSleep = [&, &fault = fault](unsigned) {
            if (armed) fault();
            armed = false;
        };
        driver.AG_GoStep(kGoStepGo, 0, nullptr);
        EXPECT_FALSE(probe->Running()) << name;
        EXPECT_EQ(host.pcCell, CodeAddress(0x0000) | probe->GetTarget().Pc()) << name;
    }
}

TEST_F(BoundedWaitTest, ADeviceGoneMidSessionFailsEveryExchangeAndStaysOpen) {
    probe->Unplug();
    std::uint8_t buffer[64];
    EXPECT_EQ(commands.ReadCode(buffer, SpaceAddress(kSpaceCode, 0), 64), ProbeResult::NotWritten);
    EXPECT_EQ(commands.StepCmd(), ProbeResult::NotWritten);
    EXPECT_EQ(commands.ReadPC(pc), ProbeResult::NotWritten);
    EXPECT_TRUE(link.DeviceOpen()) << "no reconnect after an I/O failure";
    EXPECT_EQ(platform.ErrorLog().front(), "ReadCode 01 error:lastError 1167\r\n");
}

// The drain used to listen 20 ms only: an answer that came later was taken
// for the next request's, and the link stayed one answer behind.
TEST(LateAnswers, AreThrownAwayAndTheLinkStaysInStep) {
    for (const unsigned lateMs : {30u, 300u, 1500u}) {
        FakePlatform platform;
        sim::SimulatedHidBus bus;
        auto probe = bus.AddProbe();
        testing::LateLine line(bus.Port());
        const ZelkarHidPort port = line.Port();
        platform.SetHidPort(&port);
        ProbeLink link(platform);
        ProbeFlags flags;
        testing::RecordingHostChannel host;
        CodeImage image{};
        ProbeCommands commands(link, flags, host, image);
        ASSERT_EQ(commands.InitTarget(), ProbeResult::Done);
        probe->GetTarget().SetPc(0x1111);
        line.HoldNextAnswer(lateMs);
        TargetAddress read = 0;
        EXPECT_EQ(commands.ReadPC(read), ProbeResult::NotAnswered) << lateMs << " ms: the read gave up";
        for (const std::uint16_t pc : std::initializer_list<std::uint16_t>{0x2222, 0x3333, 0x4444}) {
            probe->GetTarget().SetPc(pc);
            EXPECT_EQ(commands.ReadPC(read), ProbeResult::Done);
            EXPECT_EQ(read, CodeAddress(0x0000) | pc) << lateMs << " ms late: in step again";
        }
        link.closeHidDevice();
        link.CloseLinkMutex();
        platform.SetHidPort(nullptr);
    }
}

}  // namespace
}  // namespace zelkar
