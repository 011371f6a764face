// A paced probe runs its chip on a thread of its own, as a real chip runs:
// polls only report, a breakpoint stops the chip at that instruction, a halt
// between two instructions. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "probe_exchange.h"
#include "simprobe/plain_memory_target.h"

namespace zelkar::sim {
namespace {

using testing::Ask;
using testing::PcQuery;
using testing::RunRequest;
using testing::SetBreakpointRequest;
using testing::StatusQuery;
using testing::ValueOf;
using testing::WriteOk;

constexpr uint8_t kStopped = 2;

class PacedRun : public ::testing::TestWithParam<Pace> {
protected:
    PacedRun() {
        auto owned = std::make_unique<PlainMemoryTarget>();
        target = owned.get();
        target->SetJump(0x0180, 0x0100);  // a loop the chip never leaves by itself
        target->SetPc(0x0100);
        ProbeSettings settings;
        settings.pace = GetParam();
        probe = std::make_unique<SimulatedProbe>(settings, std::move(owned));
    }
    uint8_t Poll() { return Ask(*probe, StatusQuery(kRunGo))[1]; }
    uint16_t Pc() { return ValueOf(Ask(*probe, PcQuery())); }
    // Waits (a bounded while) for the chip to have run `cycles` more.
    bool WaitForCycles(uint64_t cycles) {
        const uint64_t until = probe->ChipCycles() + cycles;
        for (int i = 0; i < 5000; ++i) {
            if (probe->ChipCycles() >= until) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    bool WaitForStop() {
        for (int i = 0; i < 5000; ++i) {
            if (Poll() == kStopped) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    PlainMemoryTarget* target = nullptr;
    std::unique_ptr<SimulatedProbe> probe;
};

TEST_P(PacedRun, TheChipRunsWithoutPollsAndAHaltStopsIt) {
    WriteOk(*probe, RunRequest(kRunGo));
    ASSERT_TRUE(WaitForCycles(2000)) << "runs on its own";
    EXPECT_NE(Poll(), kStopped);
    WriteOk(*probe, RunRequest(kRunHalt));
    EXPECT_EQ(Poll(), kStopped);
    EXPECT_EQ(probe->LastStop(), StopReason::Halt);
    const uint64_t halted = probe->ChipCycles();
    const uint16_t pc = Pc();
    EXPECT_GE(pc, 0x0100);
    EXPECT_LE(pc, 0x0180);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(probe->ChipCycles(), halted) << "nothing runs after the halt";
}

TEST_P(PacedRun, ABreakpointStopsTheChipAtThatInstruction) {
    WriteOk(*probe, SetBreakpointRequest(0x0150));
    WriteOk(*probe, RunRequest(kRunGo));
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(Pc(), 0x0150);
    EXPECT_EQ(probe->LastStop(), StopReason::Breakpoint);
    WriteOk(*probe, RunRequest(kRunGo));  // on again: leaves the breakpoint, comes round to it
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(Pc(), 0x0150);
}

TEST_P(PacedRun, ResetAndConnectStopARunningChip) {
    for (const uint16_t request : {kRunReset, kRunConnect}) {
        WriteOk(*probe, RunRequest(kRunGo));
        ASSERT_TRUE(WaitForCycles(100));
        WriteOk(*probe, RunRequest(request));
        EXPECT_EQ(Poll(), kStopped) << request;
    }
}

TEST_P(PacedRun, AProbeGoneWhileTheChipRunsEndsItsThread) {
    WriteOk(*probe, RunRequest(kRunGo));
    ASSERT_TRUE(WaitForCycles(100));
    probe.reset();  // joins the thread; the test ends without hanging
}

INSTANTIATE_TEST_SUITE_P(Paces, PacedRun, ::testing::Values(Pace::RealTime, Pace::Fastest),
                         [](const ::testing::TestParamInfo<Pace>& test) {
                             return test.param == Pace::RealTime ? "RealTime" : "Fastest";
                         });

// A chip on a very slow clock spends seconds of chip time on one
// instruction: a halt and the probe's end must not wait for it. What is
// tested is how long they take, so the wall clock is read.
TEST(SlowClock, AHaltAndTheProbesEndDoNotWaitOnChipTime) {
    for (const uint32_t hz : {100u, 1u}) {
        auto owned = std::make_unique<PlainMemoryTarget>();
        PlainMemoryTarget* target = owned.get();
        target->SetJump(0x0180, 0x0100);
        target->SetPc(0x0100);
        ProbeSettings settings;
        settings.pace = Pace::RealTime;
        settings.clock.oscillatorHz = hz;
        auto probe = std::make_unique<SimulatedProbe>(settings, std::move(owned));
        WriteOk(*probe, RunRequest(kRunGo));
        for (int i = 0; i < 5000 && probe->ChipCycles() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_GT(probe->ChipCycles(), 0u) << hz << " Hz: the chip runs";
        const auto start = std::chrono::steady_clock::now();
        WriteOk(*probe, RunRequest(kRunHalt));
        EXPECT_EQ(Ask(*probe, StatusQuery(kRunGo))[1], kStopped) << hz << " Hz";
        WriteOk(*probe, RunRequest(kRunGo));
        probe.reset();  // joins the probe's thread
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::seconds(1)) << hz << " Hz: the halt and the end waited on chip time";
    }
}

// A chip clocked faster than the host can run it is always behind the wall
// clock, so the probe's thread never sleeps between slices (a busy machine or
// a sanitizer puts any chip there): the host's requests must still get in.
TEST(FastClock, AChipTheHostCannotKeepUpWithStillAnswersEveryRequest) {
    auto owned = std::make_unique<PlainMemoryTarget>();
    owned->SetJump(0x0180, 0x0100);
    owned->SetPc(0x0100);
    ProbeSettings settings;
    settings.pace = Pace::RealTime;
    settings.clock.oscillatorHz = 4'000'000'000u;
    SimulatedProbe probe(settings, std::move(owned));
    WriteOk(probe, RunRequest(kRunGo));
    for (int poll = 0; poll < 20; ++poll) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_NE(Ask(probe, StatusQuery(kRunGo))[1], kStopped) << "poll " << poll;
    }
    WriteOk(probe, RunRequest(kRunHalt));
    EXPECT_EQ(Ask(probe, StatusQuery(kRunGo))[1], kStopped);
}

}  // namespace
}  // namespace zelkar::sim
