// PC, single step, go with its status polls and halt, debug mode, reset.
#include <atomic>
#include <thread>

#include "tests/native/support/link_fixture.h"

namespace zelkar {
namespace {

// Drives the target through PC reads, single steps, go, halt, debug mode and reset, and checks
// both the requests and the state left in the flags. Time is simulated: waits of GoCmd() arrive in
// platform.onSleep, and the tests use that hook to act between two polls, for example to stop the
// run or to arm a fault. SetUp() connects, and At() builds the code-space breakpoints that end a
// run.
class RunCommandsTest : public testing::LinkFixture {
protected:
    void SetUp() override { Connect(); }
    BreakpointRecord At(std::uint16_t address) {
        // Sets the remaining fields to zero, so the record carries nothing but the address.
        BreakpointRecord record{};
        record.address = SpaceAddress(kSpaceCode, address);
        return record;
    }
};

// The PC is answered high byte first, 12 then 34, the reverse of the address and count in a
// request. The first byte of the report is not part of the answer.
TEST_F(RunCommandsTest, ReadPcDecodesTheAnswerHighByteFirst) {
    probe->GetTarget().SetPc(0x1234);
    EXPECT_EQ(Pc(), CodeAddress(0x1234));
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 04 05 00 00 00 40 00"}));
    const sim::Report answer = probe->ReadReports().at(0);
    EXPECT_EQ(answer[1], 0x12);
    EXPECT_EQ(answer[2], 0x34);
}

TEST_F(RunCommandsTest, ReadPcFailuresSayWhatFailedAndLeaveThePcAlone) {
    // 0x0ABC stands for a PC read earlier. It must survive both failures, because the caller goes
    // on showing it.
    TargetAddress pc = CodeAddress(0x0ABC);
    probe->FailNextWrites(1);
    EXPECT_EQ(commands.ReadPC(pc), ProbeResult::NotWritten);
    probe->FailNextReads(1);
    EXPECT_EQ(commands.ReadPC(pc), ProbeResult::NotAnswered);
    EXPECT_EQ(pc, CodeAddress(0x0ABC));
    EXPECT_EQ(platform.ErrorLog(),
              (std::vector<std::string>{"ReadPC error! WriteFile\r\n", "ReadPC error! ReadFile\r\n"}));
}

// The status is asked straight after the step, without the wait that go makes between polls, hence
// 0 ms slept. The answer stays in link.stepStatus, where 2 in byte 1 means stopped.
TEST_F(RunCommandsTest, StepSendsTheStepAndItsStatusQueryAtOnce) {
    probe->GetTarget().SetPc(0x0100);
    EXPECT_EQ(commands.StepCmd(), ProbeResult::Done);
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 01 01 00 05 00 00 00", "00 04 01 00 05 00 40 00"}));
    EXPECT_EQ(probe->GetTarget().Pc(), 0x0101);
    EXPECT_EQ(link.stepStatus[1], 2);
    EXPECT_EQ(platform.SleptMs(), 0u);
}

// Four failures with four results. Each fault is armed for a single use so the next call starts
// from a working probe, and closing the device comes last because nothing opens it again.
TEST_F(RunCommandsTest, StepSaysWhyTheTargetIsNotKnownStopped) {
    probe->ReportFalseRunStatus(1, 3);
    EXPECT_EQ(commands.StepCmd(), ProbeResult::NotStopped);
    EXPECT_EQ(link.stepStatus[1], 3);
    probe->FailNextWrites(1);
    EXPECT_EQ(commands.StepCmd(), ProbeResult::NotWritten);
    probe->FailNextReads(1);
    EXPECT_EQ(commands.StepCmd(), ProbeResult::NotAnswered);
    link.closeHidDevice();
    EXPECT_EQ(commands.StepCmd(), ProbeResult::NoDevice);
}

// The breakpoint at 0x0040 is 64 instructions away and the probe runs 16 per poll, so the fourth
// poll finds it stopped. With a wait before each poll that makes 4 * 300 = 1200 ms.
TEST_F(RunCommandsTest, GoPollsEvery300msUntilTheTargetStops) {
    probe->SetInstructionsPerPoll(16);
    commands.SetHwBreakpoint(At(0x0040));
    // Forgets the breakpoint request, so the headers start with the go.
    probe->ClearRecord();
    commands.GoCmd();
    const std::vector<std::string> poll(4, "00 04 01 00 06 00 40 00");
    std::vector<std::string> expected{"00 01 01 00 06 00 00 00"};
    expected.insert(expected.end(), poll.begin(), poll.end());
    EXPECT_EQ(RequestHeaders(), expected);
    EXPECT_EQ(platform.SleptMs(), 4 * 300u);
    EXPECT_EQ(probe->GetTarget().Pc(), 0x0040);
    EXPECT_TRUE(flags.targetRunning) << "the caller clears it";
}

// A host program may poll sooner: the reports are the same, only the waits
// between them change.
TEST_F(RunCommandsTest, AShorterPollIntervalSendsTheSameReports) {
    std::vector<std::vector<sim::Report>> sent;
    for (const unsigned intervalMs : {kStatusPollMs, 10u}) {
        commands.statusPollMs = intervalMs;
        // Both rounds must begin alike: the PC goes back to 0, and the breakpoint is cleared at
        // the end of the first round so that the second can set it anew.
        probe->GetTarget().SetPc(0x0000);
        probe->SetInstructionsPerPoll(16);
        commands.SetHwBreakpoint(At(0x0040));
        probe->ClearRecord();
        // The slept time adds up over both rounds, so each is measured as a difference: 1200 ms,
        // then 40 ms.
        const auto sleptBefore = platform.SleptMs();
        EXPECT_EQ(commands.GoCmd(), ProbeResult::Done);
        EXPECT_EQ(platform.SleptMs() - sleptBefore, 4u * intervalMs);
        sent.push_back(probe->WrittenReports());
        commands.ClearHwBreakpoint(At(0x0040));
    }
    EXPECT_EQ(sent[0], sent[1]);
}

TEST_F(RunCommandsTest, AnyStatusOtherThanTwoKeepsPolling) {
    commands.SetHwBreakpoint(At(0x0010));
    // Two answers claim status 1 before the true one comes through, so the go needs three polls.
    // Only status 2 may end the loop.
    probe->ReportFalseRunStatus(2, 1);
    probe->ClearRecord();
    commands.GoCmd();
    EXPECT_EQ(RequestHeaders().size(), 1u + 3u);
}

TEST_F(RunCommandsTest, AStopRequestBetweenPollsSendsTheHalt) {
    // Stops the run the way another thread would: the flag is cleared while the link lock is held.
    // GoCmd() sees it after the wait and sends the halt in place of the next status query.
    platform.onSleep = [&](unsigned) {
        ASSERT_TRUE(link.acquireLink());
        flags.targetRunning = false;
        link.releaseLink();
    };
    EXPECT_EQ(commands.GoCmd(), ProbeResult::Done);
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 01 01 00 06 00 00 00", "00 01 01 00 07 00 00 00"}));
    EXPECT_EQ(platform.SleptMs(), 300u) << "the halt goes out one poll period after the go";
    EXPECT_FALSE(probe->Running());
}

TEST_F(RunCommandsTest, AGoThatCannotStartEndsWithALogLineAndNoHalt) {
    struct Case {
        std::function<void()> fault;
        ProbeResult result;
        const char* log;
    };
    const Case cases[] = {
        {[&] { link.closeHidDevice(); }, ProbeResult::NoDevice, "GoCmd error openHidDevice\r\n"},
        {[&] { probe->FailNextWrites(1); }, ProbeResult::NotWritten, "GoCmd error WriteFile\r\n"},
    };
    for (const Case& c : cases) {
        c.fault();
        EXPECT_EQ(commands.GoCmd(), c.result);
        EXPECT_TRUE(probe->WrittenReports().empty()) << c.log;
        ASSERT_FALSE(platform.ErrorLog().empty());
        EXPECT_EQ(platform.ErrorLog().back(), c.log);
        // Each case leaves the link broken or a fault used up, so the connection is made anew
        // before the next one.
        Connect();
    }
}

// A poll that failed may have left the target running: the halt goes out.
TEST_F(RunCommandsTest, AFailedPollIsLoggedReleasesTheLockAndHalts) {
    // Armed during the wait, when the go request is already out, so the fault can strike only the
    // poll. It lasts for one read, which leaves the halt afterwards free to get through.
    platform.onSleep = [&](unsigned) { probe->FailNextReads(1); };
    EXPECT_EQ(commands.GoCmd(), ProbeResult::NotAnswered);
    EXPECT_EQ(platform.ErrorLog().back(), "GoCmd error! ReadFile\r\n");
    EXPECT_EQ(RequestHeaders().back(), "00 01 01 00 07 00 00 00");
    EXPECT_FALSE(probe->Running());
    EXPECT_TRUE(LockFreeForAnotherThread());
    platform.onSleep = [&](unsigned) { probe->FailNextWrites(1); };
    EXPECT_EQ(commands.GoCmd(), ProbeResult::NotWritten);
    EXPECT_EQ(platform.ErrorLog().back(), "GoCmd error! WriteFile\r\n");
    EXPECT_FALSE(probe->Running());
    EXPECT_TRUE(LockFreeForAnotherThread());
}

TEST_F(RunCommandsTest, LockNotObtainedEndsGoWithoutAHalt) {
    std::atomic<bool> held{false}, done{false};
    std::thread holder;
    platform.onSleep = [&](unsigned) {
        // The hook may run again at a later wait; a second thread must not be started over the
        // first.
        if (holder.joinable()) return;
        holder = std::thread([&] {
            // The lock has to be taken by a different thread, since a Windows mutex can be taken
            // again by the thread that owns it.
            platform.waitMutex(link.linkMutex, 1000);
            held = true;
            while (!done) std::this_thread::yield();
            platform.releaseMutex(link.linkMutex);
        });
        while (!held) std::this_thread::yield();
    };
    EXPECT_EQ(commands.GoCmd(), ProbeResult::NoLock);  // waits out the real 1000 ms lock bound, for the halt too
    // Has to precede the join, as the holder spins until done is set and the join would otherwise
    // never return.
    done = true;
    holder.join();
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 01 01 00 06 00 00 00"}));
    EXPECT_TRUE(flags.targetRunning);
}

// Five calls make only three requests. LeaveDebugMode() sends something only while debug mode is
// marked as entered, so the first leave and the repeated one return Done without traffic.
TEST_F(RunCommandsTest, DebugModeAndReset) {
    EXPECT_EQ(commands.LeaveDebugMode(), ProbeResult::Done) << "nothing to leave";
    EXPECT_EQ(commands.EnterDebugMode(), ProbeResult::Done);
    EXPECT_TRUE(flags.debugModeEntered);
    EXPECT_EQ(commands.LeaveDebugMode(), ProbeResult::Done);
    EXPECT_EQ(commands.LeaveDebugMode(), ProbeResult::Done);
    EXPECT_EQ(commands.ResetTarget(), ProbeResult::Done);
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 01 02 00 01 00 00 00", "00 01 02 00 02 00 00 00",
                                                          "00 01 01 00 03 00 00 00"}));
}

// The mark is set even if the enter request could not be sent, and a failed leave keeps it. A
// later leave thus tries again rather than trusting a probe of unknown state.
TEST_F(RunCommandsTest, DebugModeWithoutAProbeStillMarksItEntered) {
    link.closeHidDevice();
    EXPECT_EQ(commands.EnterDebugMode(), ProbeResult::NoDevice);
    EXPECT_TRUE(flags.debugModeEntered);
    EXPECT_EQ(commands.LeaveDebugMode(), ProbeResult::NoDevice);
    EXPECT_TRUE(flags.debugModeEntered) << "a leave that did not go out is still owed";
}

}  // namespace
}  // namespace zelkar
