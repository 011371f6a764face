/*
 * Drives a probe whose target runs only when it is polled. A go request merely marks the target as
 * running; each status query for the go then executes up to one slice of instructions and reports
 * running or stopped. Breakpoints, halt, reset and connect end the run, and the tests compare the
 * PC and the step count to see exactly how far the target got. Run requests themselves have no
 * answer, so an exchange that expects one must send a query.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "probe_exchange.h"
#include "simprobe/plain_memory_target.h"

namespace zelkar::sim {
namespace {

using testing::Ask;
using testing::PcQuery;
using testing::ReadAll;
using testing::RunRequest;
using testing::SetBreakpointRequest;
using testing::StatusQuery;
using testing::ValueOf;
using testing::WriteOk;

// A probe whose plain target stays reachable for scripting jumps.
class ProbeRunControl : public ::testing::Test {
protected:
    // The raw pointer is taken before ownership moves into the probe, so it is valid only while
    // the probe lives. The default argument lets the test framework construct the fixture, while a
    // derived fixture can pass another slice size.
    explicit ProbeRunControl(unsigned instructionsPerPoll = 256) {
        auto owned = std::make_unique<PlainMemoryTarget>();
        target = owned.get();
        ProbeSettings settings;
        settings.instructionsPerPoll = instructionsPerPoll;
        probe = std::make_unique<SimulatedProbe>(settings, std::move(owned));
    }
    // The sub-code in the query matters: asking about the go runs a slice, while asking about a
    // step only reports.
    uint8_t Poll() { return Ask(*probe, StatusQuery(kRunGo))[1]; }
    uint16_t Pc() { return ValueOf(Ask(*probe, PcQuery())); }
    void Go() { WriteOk(*probe, RunRequest(kRunGo)); }

    PlainMemoryTarget* target = nullptr;
    std::unique_ptr<SimulatedProbe> probe;
};

TEST_F(ProbeRunControl, ConnectHasNoAnswerAndIsRemembered) {
    EXPECT_FALSE(probe->Connected());
    WriteOk(*probe, RunRequest(kRunConnect));
    EXPECT_TRUE(probe->Connected());
    EXPECT_EQ(probe->ConnectCount(), 1u);
    EXPECT_TRUE(ReadAll(*probe).empty());
}

TEST_F(ProbeRunControl, ReadPcAnswersHighByteFirst) {
    target->SetPc(0x1234);
    const Report answer = Ask(*probe, PcQuery());
    EXPECT_EQ(answer[1], 0x12);
    EXPECT_EQ(answer[2], 0x34);
}

TEST_F(ProbeRunControl, ResetSetsThePcToZero) {
    target->SetPc(0x0456);
    WriteOk(*probe, RunRequest(kRunReset));
    EXPECT_TRUE(ReadAll(*probe).empty());
    EXPECT_EQ(Pc(), 0x0000);
    EXPECT_EQ(target->ResetCount(), 1u);
}

TEST_F(ProbeRunControl, StepExecutesOneInstructionAndReportsStopped) {
    target->SetPc(0x0100);
    WriteOk(*probe, RunRequest(kRunStep));
    EXPECT_TRUE(ReadAll(*probe).empty()) << "the step itself has no answer";
    EXPECT_EQ(Ask(*probe, StatusQuery(kRunStep))[1], kRunStatusStopped);
    EXPECT_EQ(target->StepsExecuted(), 1u);
    EXPECT_EQ(Pc(), 0x0101);
}

TEST_F(ProbeRunControl, StatusBeforeAnyGoIsStopped) {
    // With no go pending, even a poll that asks about the go must leave the target where it is.
    EXPECT_EQ(Poll(), kRunStatusStopped);
    EXPECT_EQ(target->StepsExecuted(), 0u);
}

TEST_F(ProbeRunControl, GoRunsOneSlicePerPollUntilTheBreakpoint) {
    WriteOk(*probe, SetBreakpointRequest(0x0300));
    Go();
    EXPECT_TRUE(probe->Running());
    EXPECT_EQ(target->StepsExecuted(), 0u) << "the go alone does not run the target";
    // The plain target advances one address per instruction, so slices of 256 end at 0x0100,
    // 0x0200 and 0x0300, and the third poll meets the breakpoint.
    const std::vector<uint8_t> polls{Poll(), Poll(), Poll()};
    EXPECT_EQ(polls, (std::vector<uint8_t>{kRunStatusRunning, kRunStatusRunning, kRunStatusStopped}));
    EXPECT_EQ(Pc(), 0x0300) << "the instruction at the breakpoint is not executed";
    EXPECT_EQ(probe->LastStop(), StopReason::Breakpoint);
    EXPECT_EQ(Poll(), kRunStatusStopped);
    EXPECT_EQ(Pc(), 0x0300) << "a stopped target stays put";
}

TEST_F(ProbeRunControl, BreakpointReachedOnTheLastInstructionOfASliceStopsInThatPoll) {
    WriteOk(*probe, SetBreakpointRequest(0x0100));  // exactly 256 instructions from 0
    Go();
    // The breakpoint has to be checked after the last instruction of a slice as well; otherwise
    // this poll would report running and the stop would show one poll late.
    EXPECT_EQ(Poll(), kRunStatusStopped);
    EXPECT_EQ(Pc(), 0x0100);
}

TEST_F(ProbeRunControl, GoFromABreakpointLeavesIt) {
    WriteOk(*probe, SetBreakpointRequest(0x0020));
    WriteOk(*probe, SetBreakpointRequest(0x0022));
    // The PC already stands on a breakpoint, so the go must execute that first instruction
    // regardless, or it could not get away. It then passes 0x0021 and stops at 0x0022.
    target->SetPc(0x0020);
    Go();
    EXPECT_EQ(Poll(), kRunStatusStopped);
    EXPECT_EQ(Pc(), 0x0022);
    Go();  // and again from there, past the first one on a jump back
    // The go has executed nothing yet, so the jump is in place before the poll runs 0x0022 and
    // 0x0023 and lands on 0x0020.
    target->SetJump(0x0023, 0x0020);
    EXPECT_EQ(Poll(), kRunStatusStopped);
    EXPECT_EQ(Pc(), 0x0020);
}

TEST_F(ProbeRunControl, BreakpointOnATightLoopStillStopsAfterLeaving) {
    // The instruction jumps to itself, so the PC is the same before and after it. Only the first
    // instruction of a go is exempt from the breakpoint, so the run ends after one step instead of
    // using up the slice.
    target->SetJump(0x0040, 0x0040);
    WriteOk(*probe, SetBreakpointRequest(0x0040));
    target->SetPc(0x0040);
    Go();
    EXPECT_EQ(Poll(), kRunStatusStopped);
    EXPECT_EQ(target->StepsExecuted(), 1u);
}

TEST_F(ProbeRunControl, HaltStopsARunThatNeverMeetsABreakpoint) {
    target->SetJump(0x0010, 0x0000);  // loops forever over 0x0000-0x0010
    Go();
    EXPECT_EQ(Poll(), kRunStatusRunning);
    EXPECT_EQ(Poll(), kRunStatusRunning);
    WriteOk(*probe, RunRequest(kRunHalt));
    EXPECT_TRUE(ReadAll(*probe).empty());
    EXPECT_FALSE(probe->Running());
    // Sampled after the halt, so that the next poll can be shown to execute nothing more.
    const uint64_t steps = target->StepsExecuted();
    EXPECT_EQ(Poll(), kRunStatusStopped);
    EXPECT_EQ(target->StepsExecuted(), steps);
    EXPECT_EQ(probe->LastStop(), StopReason::Halt);
}

TEST_F(ProbeRunControl, ClearedBreakpointNoLongerStops) {
    WriteOk(*probe, SetBreakpointRequest(0x0010));
    WriteOk(*probe, testing::ClearBreakpointRequest(0x0010));
    Go();
    EXPECT_EQ(Poll(), kRunStatusRunning);
    // A full slice from 0 passes 0x0010 and ends at 0x0100, that is 256 instructions on.
    EXPECT_EQ(Pc(), 0x0100);
}

TEST_F(ProbeRunControl, StepWhileRunningIsNotCarriedOut) {
    target->SetJump(0x0005, 0x0005);
    Go();
    EXPECT_EQ(Poll(), kRunStatusRunning);
    const uint64_t steps = target->StepsExecuted();
    WriteOk(*probe, RunRequest(kRunStep));
    // Asked with the step sub-code, the status still tells that the go is under way, but it does
    // not execute a slice.
    EXPECT_EQ(Ask(*probe, StatusQuery(kRunStep))[1], kRunStatusRunning);
    EXPECT_EQ(target->StepsExecuted(), steps) << "neither the step nor its status query runs the target";
}

TEST_F(ProbeRunControl, ResetAndConnectStopARunningTarget) {
    // Each pass starts with a new go, so the second one also shows that a run can begin again
    // after a reset.
    for (uint16_t subCode : {kRunReset, kRunConnect}) {
        Go();
        EXPECT_EQ(Poll(), kRunStatusRunning) << subCode;
        WriteOk(*probe, RunRequest(subCode));
        EXPECT_EQ(Poll(), kRunStatusStopped) << subCode;
    }
}

TEST_F(ProbeRunControl, UnknownRunSubCodeIsIgnored) {
    WriteOk(*probe, RunRequest(0x0004));
    // An unknown sub-code is counted, not answered or treated as an error on the link.
    EXPECT_EQ(probe->IgnoredRequests(), 1u);
    EXPECT_FALSE(probe->Running());
    EXPECT_EQ(target->StepsExecuted(), 0u);
}

class ProbeRunControlSmallSlices : public ProbeRunControl {
protected:
    ProbeRunControlSmallSlices() : ProbeRunControl(3) {}
};

TEST_F(ProbeRunControlSmallSlices, EachPollRunsAtMostTheSlice) {
    Go();
    EXPECT_EQ(Poll(), kRunStatusRunning);
    EXPECT_EQ(Pc(), 3);
    // The new size applies to the run already under way, without another go: 3 instructions, then
    // 10 more, give 13.
    probe->SetInstructionsPerPoll(10);
    EXPECT_EQ(Poll(), kRunStatusRunning);
    EXPECT_EQ(Pc(), 13);
}

}  // namespace
}  // namespace zelkar::sim
