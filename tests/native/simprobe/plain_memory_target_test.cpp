/*
 * Checks, with no probe in front, how the target's PC moves: by one per step, wrapping at 16 bits,
 * unless a scripted jump starts at the current address.
 */
#include <gtest/gtest.h>

#include "simprobe/plain_memory_target.h"

namespace zelkar::sim {
namespace {

TEST(PlainMemoryTarget, StepMovesThePcByOne) {
    PlainMemoryTarget target;
    target.SetPc(0x1234);
    target.Step();
    EXPECT_EQ(target.Pc(), 0x1235);
    EXPECT_EQ(target.StepsExecuted(), 1u);
}

TEST(PlainMemoryTarget, PcWrapsAtTheTopOfCodeSpace) {
    PlainMemoryTarget target;
    target.SetPc(0xFFFF);
    target.Step();
    EXPECT_EQ(target.Pc(), 0x0000);
}

TEST(PlainMemoryTarget, ScriptedJumpTakesThePcElsewhere) {
    PlainMemoryTarget target;
    target.SetJump(0x0010, 0x0400);
    target.SetPc(0x000F);
    // A jump acts when a step starts from its source address, not on arrival there: the first step
    // goes from 0x000F to 0x0010, the second to 0x0400.
    target.Step();
    target.Step();
    EXPECT_EQ(target.Pc(), 0x0400);
    target.SetJump(0x0400, 0x0400);  // a tight loop
    target.Step();
    EXPECT_EQ(target.Pc(), 0x0400);
    target.ClearJumps();
    target.Step();
    EXPECT_EQ(target.Pc(), 0x0401);
}

TEST(PlainMemoryTarget, ResetClearsOnlyThePc) {
    PlainMemoryTarget target;
    target.SetPc(0x2000);
    // The marks must outlive the reset, so SFR values are not put back to defaults here.
    target.Code()[5] = 0x11;
    target.Xdata()[6] = 0x22;
    target.Iram()[7] = 0x33;
    target.Sfr()[8] = 0x44;
    target.Reset();
    EXPECT_EQ(target.Pc(), 0);
    EXPECT_EQ(target.ResetCount(), 1u);
    EXPECT_EQ(target.Code()[5], 0x11);
    EXPECT_EQ(target.Xdata()[6], 0x22);
    EXPECT_EQ(target.Iram()[7], 0x33);
    EXPECT_EQ(target.Sfr()[8], 0x44);
}

}  // namespace
}  // namespace zelkar::sim
