// AG_GoStep on the simulated probe: go under hardware breakpoints, pass
// counts, commands, go until, single-stepped runs, steps and stops.
#include <chrono>
#include <functional>
#include <future>
#include <utility>

#include "tests/native/exec/exec_fixture.h"

namespace zelkar {
namespace {

using RunControlTest = testing::ExecFixture;
using testing::kGoRequest;
using testing::kHaltRequest;
using testing::kStepRequest;

TEST_F(RunControlTest, GoStopsAtAnExecutionBreakpoint) {
    host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0110));
    EXPECT_EQ(Go(), 0u);
    EXPECT_EQ(BreakpointRequests(), (std::vector<std::string>{"set 0110", "clear 0110"}));
    EXPECT_EQ(Count(kGoRequest), 1u);
    EXPECT_EQ(Count(kStepRequest), 0u);
    EXPECT_EQ(host.pcCell, CodeAddress(0x0110));
    EXPECT_EQ(driver.registers.stopPc, CodeAddress(0x0110));
    EXPECT_EQ(driver.registers.cache.pc, CodeAddress(0x0110)) << "registers refreshed";
    EXPECT_FALSE(driver.flags.targetRunning);
    EXPECT_FALSE(driver.breaks.breaksOnProbe);
}

TEST_F(RunControlTest, APassCountOfThreeGoesOnTwice) {
    auto& record = host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0110), 3);
    target().SetJump(0x0120, 0x0100);  // a loop through the breakpoint
    Go();
    EXPECT_EQ(record.passCount, 1);
    EXPECT_EQ(Count(kGoRequest), 3u);
    EXPECT_EQ(Count(kStepRequest), 0u) << "the probe leaves the breakpoint on its own";
    EXPECT_EQ(host.pcCell, CodeAddress(0x0110));
}

TEST_F(RunControlTest, ACommandBreakpointRunsItsCommandAndGoesOn) {
    host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0110), 1, "show\n");
    host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0118));
    Go();
    EXPECT_EQ(host.CommandLines(), (std::vector<std::string>{"show\n"}));
    EXPECT_EQ(host.pcCell, CodeAddress(0x0118));
}

TEST_F(RunControlTest, GoingOnFromABreakpointStepsOffItFirst) {
    host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0100));
    host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0130));
    driver.registers.stopPc = CodeAddress(0x0100);
    driver.registers.stopPcStale = false;  // as a stop there leaves it
    Go();
    const auto headers = RequestHeaders();
    ASSERT_FALSE(headers.empty());
    EXPECT_EQ(headers[0], kStepRequest);
    EXPECT_EQ(host.pcCell, CodeAddress(0x0130));
}

TEST_F(RunControlTest, GoUntilAnAddressWithoutABreakpointUsesATemporaryOne) {
    EXPECT_EQ(GoUntil(CodeAddress(0x0140)), 0u);
    EXPECT_EQ(BreakpointRequests(), (std::vector<std::string>{"set 0140", "clear 0140"}));
    EXPECT_EQ(host.pcCell, CodeAddress(0x0140));
    EXPECT_EQ(driver.breaks.runUntilOwner, nullptr);
    EXPECT_EQ(driver.probe.hwBreakpointCount, 0);
}

TEST_F(RunControlTest, GoUntilAnAddressWithABreakpointStepsThenGoes) {
    host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0140));
    GoUntil(CodeAddress(0x0140));
    const auto headers = RequestHeaders();
    const auto step = std::find(headers.begin(), headers.end(), kStepRequest);
    const auto go = std::find(headers.begin(), headers.end(), kGoRequest);
    ASSERT_NE(step, headers.end());
    EXPECT_LT(step, go) << "step mode first, then go mode";
    EXPECT_EQ(BreakpointRequests(), (std::vector<std::string>{"set 0140", "clear 0140"})) << "no temporary one";
    EXPECT_EQ(host.pcCell, CodeAddress(0x0140));
}

TEST_F(RunControlTest, ConditionalBreakpointsMakeEveryCycleASingleStep) {
    host.AddBreakpoint(kBreakConditional, true, CodeAddress(0x0200));
    host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0105));
    Go();
    EXPECT_EQ(
        Texts(),
        (std::vector<std::string>{"Application does not run in real time because of conditional breakpoint(s) !\n"}));
    EXPECT_EQ(Count(kGoRequest), 0u);
    EXPECT_TRUE(BreakpointRequests().empty());
    EXPECT_EQ(Count(kStepRequest), 5u);
    EXPECT_EQ(host.pcCell, CodeAddress(0x0105)) << "a stepped run stops at the execution breakpoint it reaches";
}

// The counts of breakpoints the probe cannot check used to be the ones the
// previous go left: the first go after one was added ran without saying it
// steps, and the first go after it was removed still stepped, said so, and
// never pushed the execution breakpoints.
TEST_F(RunControlTest, EveryGoCountsTheBreakpointsItMustStepFor) {
    for (const std::uint32_t kind : {kBreakConditional, kBreakAccess}) {
        host.ClearBreakpoints();
        target().SetPc(0x0100);
        driver.registers.stopPcStale = true;
        host.AddBreakpoint(kind, true, CodeAddress(0x0200));
        host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0102));
        probe->ClearRecord();
        host.outputs.clear();
        Go();
        EXPECT_EQ(Texts(), (std::vector<std::string>{
                               "Application does not run in real time because of conditional breakpoint(s) !\n"}))
            << kind;
        EXPECT_EQ(Count(kGoRequest), 0u) << kind;
        EXPECT_EQ(host.pcCell, CodeAddress(0x0102)) << kind;

        host.breakpointHead->flags &= ~kBreakEnabled;  // the one the probe cannot check is off
        host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0110));
        probe->ClearRecord();
        host.outputs.clear();
        Go();
        EXPECT_EQ(Texts(), (std::vector<std::string>{"totalBp: 1\n", "totalBp: 2\n", "totalBp: 1\n", "totalBp: 0\n"}))
            << kind;
        EXPECT_EQ(Count(kGoRequest), 1u) << kind;
        EXPECT_EQ(Count(kStepRequest), 1u) << kind << ": only off the breakpoint the target stands on";
        EXPECT_EQ(BreakpointRequests(), (std::vector<std::string>{"set 0102", "set 0110", "clear 0102", "clear 0110"}))
            << kind;
        EXPECT_EQ(host.pcCell, CodeAddress(0x0110)) << kind;
    }
}

// With the probe closed (the Target Settings dialog closes it) a go answers
// at once; a go-until used to spin until the user pressed stop. The run is
// on a thread of its own so that a spin fails the test instead of hanging it.
TEST_F(RunControlTest, AGoUntilWithTheProbeClosedAnswersAtOnce) {
    struct Case {
        const char* name;
        std::uint32_t kind;  // a breakpoint of the IDE's at the go-until address, or none (0)
    };
    for (const Case& c : {Case{"no breakpoint", 0}, Case{"the IDE's execution breakpoint", kBreakExec},
                          Case{"a conditional breakpoint too", kBreakConditional}}) {
        host.ClearBreakpoints();
        if (c.kind != 0) host.AddBreakpoint(c.kind, true, CodeAddress(0x0140));
        if (c.kind == kBreakConditional) host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0140));
        driver.link.closeHidDevice();
        auto run = std::async(std::launch::async, [&] { return GoUntil(CodeAddress(0x0140)); });
        const bool answered = run.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (!answered) Stop();
        EXPECT_TRUE(answered) << c.name << ": the go-until waited for a stop";
        EXPECT_EQ(run.get(), 0u) << c.name;
        EXPECT_FALSE(driver.flags.targetRunning) << c.name;
        EXPECT_EQ(probe->WrittenReports().size(), 0u) << c.name;
        ASSERT_EQ(driver.link.openHidDevice(), 0);
    }
}

// Six enabled used to push five, not start, and start the next go with the
// sixth ignored.
TEST_F(RunControlTest, MoreThanFiveBreakpointsRefuseEveryGoAndPushNothing) {
    for (int i = 0; i < 6; ++i) host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0110) + 0x10 * i);
    for (int attempt = 0; attempt < 2; ++attempt) {
        Go();
        EXPECT_EQ(Count(kGoRequest), 0u);
        EXPECT_TRUE(BreakpointRequests().empty());
        EXPECT_EQ(driver.probe.hwBreakpointCount, 0);
        EXPECT_EQ(Texts().back(), "断点个数大于5个！\n");
    }
    host.breakpointHead->flags &= ~kBreakEnabled;  // five left
    Go();
    EXPECT_EQ(Count(kGoRequest), 1u);
    EXPECT_EQ(host.pcCell, CodeAddress(0x0120));
}

TEST_F(RunControlTest, AGoUntilWhoseTemporaryBreakpointWouldBeTheSixthIsRefused) {
    for (int i = 0; i < 5; ++i) host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0110) + 0x10 * i);
    GoUntil(CodeAddress(0x0108));
    EXPECT_EQ(Count(kGoRequest), 0u);
    EXPECT_TRUE(BreakpointRequests().empty());
    GoUntil(CodeAddress(0x0130));  // one of the five: no temporary one needed
    EXPECT_EQ(Count(kGoRequest), 1u);
    EXPECT_EQ(host.pcCell, CodeAddress(0x0110));
}

// A stop with nothing running used to stay pending and swallow the next
// go or step.
TEST_F(RunControlTest, AStopWhileHaltedLeavesNothingPending) {
    EXPECT_EQ(Stop(), 1u);
    EXPECT_EQ(RequestHeaders().front(), "00 04 05 00 00 00 40 00") << "the registers are refreshed";
    EXPECT_FALSE(driver.flags.stopRequested);
    probe->ClearRecord();
    host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0120));
    Go();
    EXPECT_EQ(Count(kGoRequest), 1u);
    EXPECT_EQ(host.pcCell, CodeAddress(0x0120));
    Stop();
    probe->ClearRecord();
    Step(1);
    EXPECT_EQ(Count(kStepRequest), 1u);
}

TEST_F(RunControlTest, PassCountsAtOrBelowZeroStopAtTheHitAndAreNotCountedDown) {
    for (const std::int32_t count : {0, -3}) {
        host.ClearBreakpoints();
        target().SetPc(0x0100);
        driver.registers.stopPcStale = true;
        BreakpointRecord& record = host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0120), count);
        Go();
        EXPECT_EQ(host.pcCell, CodeAddress(0x0120)) << count;
        EXPECT_EQ(record.passCount, count) << "not counted further down";
    }
}

TEST_F(RunControlTest, AfterAResetTheNextGoReadsThePcBeforeSteppingOffABreakpoint) {
    host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0120));
    host.AddBreakpoint(kBreakExec, true, CodeAddress(0));
    Go();
    ASSERT_EQ(host.pcCell, CodeAddress(0x0120));
    host.ResetTarget();  // the target is at 0000 now, on the second breakpoint
    probe->ClearRecord();
    Go();
    const auto headers = RequestHeaders();
    ASSERT_GE(headers.size(), 2u);
    EXPECT_EQ(headers[0], "00 04 05 00 00 00 40 00") << "the PC first";
    EXPECT_EQ(headers[1], kStepRequest) << "then off the breakpoint at 0000, not the old 0120";
}

TEST_F(RunControlTest, AFailedPcReadDuringARefreshKeepsThePc) {
    Step(1);
    const std::uint32_t before = host.pcCell;
    ASSERT_EQ(before, CodeAddress(0x0101));
    probe->FailNextReads(1);
    driver.AG_GoStep(0x7F, 0, nullptr);  // a plain refresh
    EXPECT_EQ(host.pcCell, before) << "not 0000, and still a CODE address";
    EXPECT_TRUE(driver.registers.stopPcStale);
}

TEST_F(RunControlTest, StepsCountInstructions) {
    EXPECT_EQ(Step(0), 0u);
    EXPECT_EQ(Count(kStepRequest), 0u);
    Step(3);
    EXPECT_EQ(Count(kStepRequest), 3u) << "N instructions for a request of N";
    EXPECT_EQ(host.pcCell, CodeAddress(0x0103));
    probe->ClearRecord();
    probe->FailNextReads(1);
    Step(3);
    EXPECT_EQ(Count(kStepRequest), 1u) << "a failed step ends the request";
}

// The valid bits the IDE set itself in words it was handed, and those a
// mapping of its own put there.
TEST_F(RunControlTest, EveryRunInvalidatesWhatTheProgramMayHaveWritten) {
    const auto handedOut = [&](TargetAddress address) {
        AddressRecord request{address, 0, 0};
        driver.AG_MemAtt(kMemAttWordAddress, 0, &request);
        return reinterpret_cast<AttributeWord*>(request.address);
    };
    AttributeWord* xdata = handedOut(XdataAddress(0x1234));
    AttributeWord* code = handedOut(CodeAddress(0x1234));
    *xdata |= AttrValid;
    *code |= AttrValid;
    AddressRecord map{IdataAddress(0x90), 0, 4};
    driver.AG_MemAtt(kMemAttMap, AttrRead | AttrWrite | AttrValid, &map);
    AttributeWord* idata = driver.shadow.AttributeAt(IdataAddress(0x92));
    ASSERT_EQ(*idata & AttrValid, AttrValid);
    Step(1);
    EXPECT_EQ(*xdata & AttrValid, 0);
    EXPECT_EQ(*idata & AttrValid, 0);
    EXPECT_EQ(*code & AttrValid, AttrValid);
}

TEST_F(RunControlTest, OtherCodesRefreshWithoutTouchingTheHistory) {
    target().SetPc(0x0321);
    driver.history.historyCount = 7;
    EXPECT_EQ(driver.AG_GoStep(kGoStepRefresh, 0, nullptr), 0u);
    EXPECT_EQ(driver.AG_GoStep(5, 0, nullptr), 0u);
    EXPECT_EQ(host.pcCell, CodeAddress(0x0321));
    EXPECT_EQ(driver.history.historyCount, 7u);
    Step(1);
    EXPECT_EQ(driver.history.historyCount, 0u);
}

TEST_F(RunControlTest, MissingListAndPcCellAreHarmless) {
    driver.host.breakpointListCell = nullptr;
    driver.host.hostPcCell = nullptr;
    GoUntil(CodeAddress(0x0150));
    Step(2);
    EXPECT_EQ(driver.registers.cache.pc, CodeAddress(0x0152));
}

TEST_F(RunControlTest, ASessionEndedDuringAGoIsReleasedWhenItReturns) {
    host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0110));
    platform.onSleep = [&](unsigned) { driver.flags.sessionClosed = true; };
    Go();
    EXPECT_EQ(host.SessionEndMessages(), 1);
    EXPECT_FALSE(driver.link.DeviceOpen());
}

// A stop pressed while a step or go refreshes the registers at its end (the
// stop of another thread getting in between two of those exchanges) was for
// that run. It used to stay pending and the next go was silently not started.
TEST_F(RunControlTest, AStopDuringARunsClosingRefreshDoesNotSwallowTheNextGo) {
    struct Case {
        const char* name;
        std::function<std::uint32_t()> run;
        TargetAddress runBreakpoint;  // 0: none
        std::uint32_t pcAfter;
        TargetAddress nextBreakpoint;
    };
    const Case cases[] = {
        {"step", [&] { return Step(1); }, 0, CodeAddress(0x0101), CodeAddress(0x0120)},
        {"go", [&] { return Go(); }, CodeAddress(0x0130), CodeAddress(0x0130), CodeAddress(0x0140)},
    };
    for (const Case& c : cases) {
        // The closing refresh is the one PC query made once the target is
        // no longer marked running.
        testing::ActBeforePcQuery hook(
            port, [&] { return !driver.flags.targetRunning; }, [&] { EXPECT_EQ(Stop(), 1u) << c.name; });
        platform.SetHidPort(hook.Port());
        if (c.runBreakpoint != 0) host.AddBreakpoint(kBreakExec, true, c.runBreakpoint);
        c.run();
        EXPECT_TRUE(hook.Acted()) << c.name << ": the stop was pressed";
        EXPECT_FALSE(driver.flags.stopRequested) << c.name;
        EXPECT_EQ(host.pcCell, c.pcAfter) << c.name;

        probe->ClearRecord();
        host.AddBreakpoint(kBreakExec, true, c.nextBreakpoint);
        Go();
        EXPECT_EQ(Count(kGoRequest), 1u) << c.name << ": the next go was started";
        EXPECT_EQ(host.pcCell, c.nextBreakpoint) << c.name;
        platform.SetHidPort(&port);
    }
}

}  // namespace
}  // namespace zelkar
