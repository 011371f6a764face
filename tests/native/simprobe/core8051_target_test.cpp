// The probe with a real 8051 core behind it: flash sized by the chip, reset,
// go under hardware breakpoints, single steps.
#include "simprobe/core8051_target.h"

#include "tests/native/simprobe/probe_exchange.h"

namespace zelkar::sim {
namespace {

using testing::RunRequest;
using testing::SetBreakpointRequest;
using testing::StatusQuery;
using testing::WriteOk;

class Core8051ProbeTest : public ::testing::Test {
protected:
    // The settings keep their defaults, which give the 32 KB chip that the flash test starts from.
    // The loop is in code memory before a test body runs: the SJMP offset 0xFD is -3, counted from
    // 0x0003, so it lands on INC A again and each round adds 1 to A.
    Core8051ProbeTest() : probe(ProbeSettings{}, std::make_unique<Core8051Target>()) {
        // 0000: INC A; 0001: SJMP 0000
        const uint8_t program[] = {0x04, 0x80, 0xFD};
        std::copy(std::begin(program), std::end(program), probe.GetTarget().Code().begin());
    }
    // The cast holds only because the constructor put a Core8051Target behind the probe.
    sim8051::Core8051& Core() { return static_cast<Core8051Target&>(probe.GetTarget()).Core(); }
    uint8_t RunStatus(uint16_t subCode) {
        WriteOk(probe, StatusQuery(subCode));
        Report answer{};
        EXPECT_EQ(probe.Read(answer.data()), kReadOk);
        return answer[1];
    }
    SimulatedProbe probe;
};

TEST_F(Core8051ProbeTest, FlashIsSizedByTheChip) {
    EXPECT_EQ(Core().FlashSize(), 32768u);
    // A chip change resizes the flash of the core already in place, so 0x2000, the first address
    // past 8 KB, then reads as 0xFF.
    probe.SetChipId(kChipId8K);
    EXPECT_EQ(Core().FlashSize(), 8192u);
    EXPECT_EQ(Core().ReadCode(0x2000), 0xFF) << "past the small chip's flash";
}

TEST_F(Core8051ProbeTest, ResetRestoresTheCoresRegisters) {
    Core().SetPc(0x0123);
    // Sfr() is indexed from address 0x80, so this is SP at 0x81; the 0x40 shows that reset really
    // writes 0x07 back.
    Core().Sfr()[0x81 - 0x80] = 0x40;
    WriteOk(probe, RunRequest(kRunReset));
    EXPECT_EQ(Core().Pc(), 0x0000);
    EXPECT_EQ(Core().Sp(), 0x07);
}

TEST_F(Core8051ProbeTest, GoStopsAtABreakpointAndStepRunsOneInstruction) {
    WriteOk(probe, SetBreakpointRequest(0x0001));
    // Go executes INC A at 0x0000 and stops at 0x0001 before the SJMP, so A is 1.
    WriteOk(probe, RunRequest(kRunGo));
    EXPECT_EQ(RunStatus(kRunGo), kRunStatusStopped);
    EXPECT_EQ(Core().Pc(), 0x0001);
    EXPECT_EQ(Core().Acc(), 1);
    WriteOk(probe, RunRequest(kRunStep));
    EXPECT_EQ(RunStatus(kRunStep), kRunStatusStopped);
    EXPECT_EQ(Core().Pc(), 0x0000);
    WriteOk(probe, RunRequest(kRunGo));  // leaves 0000, runs round the loop to 0001 again
    EXPECT_EQ(RunStatus(kRunGo), kRunStatusStopped);
    EXPECT_EQ(Core().Acc(), 2);
}

}  // namespace
}  // namespace zelkar::sim
