// The probe's hardware breakpoints and their count.
#include "tests/native/support/link_fixture.h"
#include "tests/native/support/probe_fixture.h"

namespace zelkar {
namespace {

// Each test starts connected, and the exact report and output lists expected below hold breakpoint
// traffic alone, with nothing from the connection itself.
class BreakpointCommandsTest : public testing::LinkFixture {
protected:
    void SetUp() override { Connect(); }
    static BreakpointRecord At(TargetAddress address) {
        BreakpointRecord record{};
        record.address = address;
        return record;
    }
    // The parameter keeps 16 bits, so 0x01ABCD would arrive here as 0xABCD; the test of the
    // address width therefore calls CodeAddress directly.
    static TargetAddress Code(std::uint16_t offset) { return SpaceAddress(kSpaceCode, offset); }
};

TEST_F(BreakpointCommandsTest, SetAndClearSendTheLow16BitsOfTheAddress) {
    EXPECT_EQ(commands.SetHwBreakpoint(At(CodeAddress(0x01ABCD))), ProbeResult::Done);
    EXPECT_EQ(commands.ClearHwBreakpoint(At(CodeAddress(0x01ABCD))), ProbeResult::Done);
    // The address goes out low byte first: 0x01ABCD becomes CD AB, and the 01 above bit 15 appears
    // nowhere in the header. The third byte tells a set (0C) from a clear (0D).
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 02 0C 00 CD AB 00 00", "00 02 0D 00 CD AB 00 00"}));
}

TEST_F(BreakpointCommandsTest, TheSixthIsRefusedAndTheCountNeverGoesBelowZero) {
    for (std::uint16_t i = 0; i < 6; ++i) commands.SetHwBreakpoint(At(Code(static_cast<std::uint16_t>(0x100 + i))));
    EXPECT_EQ(probe->WrittenReports().size(), 5u) << "the sixth sends nothing";
    EXPECT_EQ(commands.hwBreakpointCount, 5);
    // The count follows successful clears, not addresses: the same address is cleared six times.
    // Five clears take the count from 5 to 0; the sixth leaves it at 0 but still prints its total,
    // which gives the repeated last line.
    for (int i = 0; i < 6; ++i) commands.ClearHwBreakpoint(At(Code(0x100)));
    EXPECT_EQ(host.outputs,
              (std::vector<std::string>{"totalBp: 1\n", "totalBp: 2\n", "totalBp: 3\n", "totalBp: 4\n", "totalBp: 5\n",
                                        "断点个数大于5个！\n", "totalBp: 4\n", "totalBp: 3\n", "totalBp: 2\n",
                                        "totalBp: 1\n", "totalBp: 0\n", "totalBp: 0\n"}));
}

TEST_F(BreakpointCommandsTest, TheSixthIsRefusedAndAClearAdmitsAnother) {
    for (std::uint16_t i = 0; i < 5; ++i) ASSERT_EQ(commands.SetHwBreakpoint(At(Code(i))), ProbeResult::Done);
    // The limit is on the current count, not on sets made so far: five are held, so this one is
    // refused; the clear brings the count to 4 and the same address is then accepted.
    EXPECT_EQ(commands.SetHwBreakpoint(At(Code(9))), ProbeResult::Refused);
    commands.ClearHwBreakpoint(At(Code(0)));
    EXPECT_EQ(commands.SetHwBreakpoint(At(Code(9))), ProbeResult::Done);
}

// Only what the probe took counts: a set that did not go out sets nothing,
// a clear that did not go out clears nothing.
TEST_F(BreakpointCommandsTest, AFailedRequestLeavesTheCountAsItWas) {
    probe->FailNextWrites(1);
    EXPECT_EQ(commands.SetHwBreakpoint(At(Code(1))), ProbeResult::NotWritten);
    EXPECT_EQ(commands.hwBreakpointCount, 0);
    ASSERT_EQ(commands.SetHwBreakpoint(At(Code(2))), ProbeResult::Done);
    // With the device closed the clear fails before any write, so the result is NoDevice rather
    // than NotWritten. The total is printed after a failure too, hence "totalBp: 1" twice.
    link.closeHidDevice();
    EXPECT_EQ(commands.ClearHwBreakpoint(At(Code(2))), ProbeResult::NoDevice);
    EXPECT_EQ(commands.hwBreakpointCount, 1);
    EXPECT_EQ(host.outputs, (std::vector<std::string>{"totalBp: 0\n", "totalBp: 1\n", "totalBp: 1\n"}));
}

using BreakpointsThroughExportsTest = testing::ProbeFixture;

// A breakpoint whose clear failed used to be forgotten while it stayed on
// the probe, for every later go, and the next session, to meet.
TEST_F(BreakpointsThroughExportsTest, ABreakpointWhoseClearFailedComesOffAtTheNextChance) {
    struct Case {
        const char* name;
        bool goUntil;  // the breakpoint is the go-until address's temporary one
        bool thenSessionEnd;
    };
    // Covers both owners of a breakpoint, the IDE's list and a go-until, against both later
    // chances to remove it, a session end and another go.
    for (const Case& c : {Case{"IDE's, session end", false, true}, Case{"IDE's, next go", false, false},
                          Case{"go-until's, session end", true, true}, Case{"go-until's, next go", true, false}}) {
        ASSERT_EQ(driver.AG_Init(kInitStartSession, nullptr), 0u) << c.name;
        probe->GetTarget().SetPc(0x0100);
        if (!c.goUntil) host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0110));
        // The fault is aimed at clear requests, so the set and the run go through and the single
        // failing write hits the clear made after the stop.
        probe->AimFaultsAt(sim::RequestClass::Breakpoint, sim::ProbeCommand::ClearBreakpoint);
        probe->FailNextWrites(1);
        AddressRecord until{CodeAddress(0x0110), 0, 0};
        driver.AG_GoStep(c.goUntil ? 3 : 4, 0, &until);
        ASSERT_EQ(host.pcCell, CodeAddress(0x0110)) << c.name;
        // With the host's list emptied, a breakpoint still on the probe can only be the one whose
        // clear failed.
        host.ClearBreakpoints();
        if (c.thenSessionEnd) {
            driver.AG_Init(kInitEndSession, nullptr);
        } else {
            AddressRecord next{CodeAddress(0x0120), 0, 0};
            driver.AG_GoStep(kGoStepGoUntil, 0, &next);
            EXPECT_EQ(host.pcCell, CodeAddress(0x0120)) << c.name;
        }
        // Checked before the closing session end below; otherwise that end could do the removal
        // and hide a next go that had not.
        EXPECT_TRUE(probe->Breakpoints().empty()) << c.name;
        probe->ClearFaults();
        driver.AG_Init(kInitEndSession, nullptr);
    }
}

// Failed sets used to count toward the five: after five of them every
// later go was refused with "断点个数大于5个！" while the probe held none.
TEST_F(BreakpointsThroughExportsTest, FailedSetsDoNotUseUpTheFive) {
    ASSERT_EQ(driver.AG_Init(kInitStartSession, nullptr), 0u);
    probe->GetTarget().SetPc(0x0100);
    host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0110));
    probe->AimFaultsAt(sim::RequestClass::Breakpoint, sim::ProbeCommand::SetBreakpoint);
    // Six goes are one more than the limit of five, so failed sets that were counted would show up
    // as a refusal. The fault covers one write and is armed again for each go; the PC staying at
    // 0x0100 shows that the target did not run.
    for (int go = 0; go < 6; ++go) {
        probe->FailNextWrites(1);
        driver.AG_GoStep(kGoStepGo, 0, nullptr);
        ASSERT_EQ(host.pcCell, CodeAddress(0x0100)) << "not started without its breakpoint";
    }
    probe->ClearFaults();
    host.outputs.clear();
    driver.AG_GoStep(kGoStepGo, 0, nullptr);
    EXPECT_EQ(host.pcCell, CodeAddress(0x0110)) << "the go stops at its breakpoint";
    // The outputs were cleared just before, so these are the last go's own lines: 1 when its
    // breakpoint is set, 0 when it is removed after the stop.
    EXPECT_EQ(host.OutputTexts(), (std::vector<std::string>{"totalBp: 1\n", "totalBp: 0\n"}));
    driver.AG_Init(kInitEndSession, nullptr);
}

}  // namespace
}  // namespace zelkar
