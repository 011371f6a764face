// The PC a step or go is weighed at when the probe could not tell it.
#include <gtest/gtest.h>

#include "driver/exec/stop_pc.h"

namespace zelkar {
namespace {

TEST(PcToWeigh, AFailedReadGivesTheValuesTheRunLoopHasAlwaysWeighed) {
    struct Case {
        ProbeResult read;
        TargetAddress expected;
    };
    const TargetAddress told = 0xFF001234, lastRefreshed = 0xFF000ABC;
    for (const Case& c :
         {Case{ProbeResult::Done, told}, Case{ProbeResult::NoLock, 0}, Case{ProbeResult::NotAnswered, 0xFF000000},
          Case{ProbeResult::NotWritten, lastRefreshed}, Case{ProbeResult::NoDevice, lastRefreshed}}) {
        EXPECT_EQ(PcToWeigh(c.read, told, lastRefreshed), c.expected) << static_cast<int>(c.read);
    }
    EXPECT_EQ(PcToWeigh(ProbeResult::NotWritten, told, 0x12345678), 0xFF005678u) << "only its 16 bits, in CODE";
}

}  // namespace
}  // namespace zelkar
