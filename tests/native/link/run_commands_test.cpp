// PC, single step, go with its status polls and halt, debug mode, reset.
#include <atomic>
#include <thread>

#include "tests/native/support/probe_fixture.h"

namespace zelkar {
namespace {

class RunCommandsTest : public testing::ProbeFixture {
protected:
    void SetUp() override { Connect(); }
    BreakpointRecord At(std::uint16_t address) {
        BreakpointRecord record{};
        record.address = kCodeSpace | address;
        return record;
    }
};

TEST_F(RunCommandsTest, ReadPcDecodesTheAnswerHighByteFirst) {
    probe->GetTarget().SetPc(0x1234);
    EXPECT_EQ(driver.probe.ReadPC(), CodeAddress(0x1234));
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 04 05 00 00 00 40 00"}));
    const sim::Report answer = probe->ReadReports().at(0);
    EXPECT_EQ(answer[1], 0x12);
    EXPECT_EQ(answer[2], 0x34);
}

TEST_F(RunCommandsTest, ReadPcFailures) {
    driver.registers.pc = CodeAddress(0x0ABC);
    probe->FailNextWrites(1);
    EXPECT_EQ(driver.probe.ReadPC(), CodeAddress(0x0ABC)) << "a failed request answers the cached PC";
    probe->FailNextReads(1);
    EXPECT_EQ(driver.probe.ReadPC(), CodeAddress(0)) << "a failed answer gives PC 0";
    EXPECT_EQ(platform.ErrorLog(),
              (std::vector<std::string>{"ReadPC error! WriteFile\r\n", "ReadPC error! ReadFile\r\n"}));
}

TEST_F(RunCommandsTest, StepSendsTheStepAndItsStatusQueryAtOnce) {
    probe->GetTarget().SetPc(0x0100);
    EXPECT_EQ(driver.probe.StepCmd(), 0);
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 01 01 00 05 00 00 00", "00 04 01 00 05 00 40 00"}));
    EXPECT_EQ(probe->GetTarget().Pc(), 0x0101);
    EXPECT_EQ(driver.link.stepStatus[1], 2);
    EXPECT_EQ(platform.SleptMs(), 0u);
}

TEST_F(RunCommandsTest, StepAnswersOneForAnotherStatusOrAFailure) {
    probe->ReportFalseRunStatus(1, 3);
    EXPECT_EQ(driver.probe.StepCmd(), 1);
    EXPECT_EQ(driver.link.stepStatus[1], 3);
    probe->FailNextWrites(1);
    EXPECT_EQ(driver.probe.StepCmd(), 1);
    probe->FailNextReads(1);
    EXPECT_EQ(driver.probe.StepCmd(), 1);
}

TEST_F(RunCommandsTest, GoPollsEvery300msUntilTheTargetStops) {
    probe->SetInstructionsPerPoll(16);
    driver.probe.SetHwBreakpoint(At(0x0040));
    probe->ClearRecord();
    driver.probe.GoCmd();
    const std::vector<std::string> poll(4, "00 04 01 00 06 00 40 00");
    std::vector<std::string> expected{"00 01 01 00 06 00 00 00"};
    expected.insert(expected.end(), poll.begin(), poll.end());
    EXPECT_EQ(RequestHeaders(), expected);
    EXPECT_EQ(platform.SleptMs(), 4 * 300u);
    EXPECT_EQ(probe->GetTarget().Pc(), 0x0040);
    EXPECT_TRUE(driver.flags.targetRunning) << "the caller clears it";
}

TEST_F(RunCommandsTest, AnyStatusOtherThanTwoKeepsPolling) {
    driver.probe.SetHwBreakpoint(At(0x0010));
    probe->ReportFalseRunStatus(2, 1);
    probe->ClearRecord();
    driver.probe.GoCmd();
    EXPECT_EQ(RequestHeaders().size(), 1u + 3u);
}

TEST_F(RunCommandsTest, AStopRequestBetweenPollsSendsTheHalt) {
    platform.onSleep = [&](unsigned) {
        ASSERT_TRUE(driver.link.acquireLink());
        driver.flags.targetRunning = false;
        driver.link.releaseLink();
    };
    driver.probe.GoCmd();
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 01 01 00 06 00 00 00", "00 01 01 00 07 00 00 00"}));
    EXPECT_EQ(platform.SleptMs(), 300u) << "the halt goes out one poll period after the go";
    EXPECT_FALSE(probe->Running());
}

TEST_F(RunCommandsTest, GoFailuresEndTheRunWithALogLine) {
    struct Case {
        std::function<void()> fault;
        const char* log;
    };
    const Case cases[] = {
        {[&] { driver.link.closeHidDevice(); }, "GoCmd error openHidDevice\r\n"},
        {[&] { probe->FailNextWrites(1); }, "GoCmd error WriteFile\r\n"},
    };
    for (const Case& c : cases) {
        c.fault();
        driver.probe.GoCmd();
        ASSERT_FALSE(platform.ErrorLog().empty());
        EXPECT_EQ(platform.ErrorLog().back(), c.log);
        Connect();
    }
}

TEST_F(RunCommandsTest, AFailedPollIsLoggedAndReleasesTheLock) {
    platform.onSleep = [&](unsigned) { probe->FailNextReads(1); };
    driver.probe.GoCmd();
    EXPECT_EQ(platform.ErrorLog().back(), "GoCmd error! ReadFile\r\n");
    EXPECT_TRUE(driver.link.acquireLink());
    driver.link.releaseLink();
    platform.onSleep = [&](unsigned) { probe->FailNextWrites(1); };
    driver.probe.GoCmd();
    EXPECT_EQ(platform.ErrorLog().back(), "GoCmd error! WriteFile\r\n");
}

TEST_F(RunCommandsTest, LockNotObtainedEndsGoWithoutAHalt) {
    std::atomic<bool> held{false}, done{false};
    std::thread holder;
    platform.onSleep = [&](unsigned) {
        if (holder.joinable()) return;
        holder = std::thread([&] {
            platform.waitMutex(driver.link.linkMutex, 1000);
            held = true;
            while (!done) std::this_thread::yield();
            platform.releaseMutex(driver.link.linkMutex);
        });
        while (!held) std::this_thread::yield();
    };
    driver.probe.GoCmd();  // waits out the real 1000 ms lock bound once
    done = true;
    holder.join();
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 01 01 00 06 00 00 00"}));
    EXPECT_TRUE(driver.flags.targetRunning);
}

TEST_F(RunCommandsTest, DebugModeAndReset) {
    EXPECT_EQ(driver.probe.LeaveDebugMode(), 0) << "nothing to leave";
    EXPECT_EQ(driver.probe.EnterDebugMode(), 0);
    EXPECT_TRUE(driver.flags.debugModeEntered);
    EXPECT_EQ(driver.probe.LeaveDebugMode(), 0);
    EXPECT_EQ(driver.probe.LeaveDebugMode(), 0);
    driver.probe.ResetTarget();
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 01 02 00 01 00 00 00", "00 01 02 00 02 00 00 00",
                                                          "00 01 01 00 03 00 00 00"}));
}

TEST_F(RunCommandsTest, DebugModeWithoutAProbeStillMarksItEntered) {
    driver.link.closeHidDevice();
    EXPECT_EQ(driver.probe.EnterDebugMode(), 1);
    EXPECT_TRUE(driver.flags.debugModeEntered);
    EXPECT_EQ(driver.probe.LeaveDebugMode(), 1);
    EXPECT_FALSE(driver.flags.debugModeEntered);
}

}  // namespace
}  // namespace zelkar
