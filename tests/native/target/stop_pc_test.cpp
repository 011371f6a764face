// The PC a step or go is weighed at when the probe could not tell it.
#include <gtest/gtest.h>

#include "driver/target/stop_pc.h"

namespace zelkar {
namespace {

TEST(PcToWeigh, AFailedReadGivesTheValuesTheRunLoopHasAlwaysWeighed) {
    struct Case {
        ProbeResult read;
        TargetAddress expected;
    };
    const TargetAddress told = CodeAddress(0x1234), lastRefreshed = CodeAddress(0x0ABC);
    for (const Case& c : {Case{ProbeResult::Done, told}, Case{ProbeResult::NoLock, 0},
                          Case{ProbeResult::NotAnswered, CodeAddress(0x0000)},
                          Case{ProbeResult::NotWritten, lastRefreshed}, Case{ProbeResult::NoDevice, lastRefreshed}}) {
        EXPECT_EQ(PcToWeigh(c.read, told, lastRefreshed), c.expected) << static_cast<int>(c.read);
    }
    EXPECT_EQ(PcToWeigh(ProbeResult::NotWritten, told, 0x12345678), CodeAddress(0x5678)) << "only its 16 bits, in CODE";
}

}  // namespace
}  // namespace zelkar
