// Ordinary sdcc programs that use the chip's timers, interrupts and serial
// port, run as a user would run them: a timer-interrupt blink keeps its
// programmed rate in chip time, and printf output over the serial port
// reaches the host program through the probe during a driver session.
#include <vector>

#include <gtest/gtest.h>

#include "hexfile/intel_hex.h"
#include "simprobe/core8051_target.h"
#include "tests/common/driver_on_simulated_probe.h"
#include "tests/common/sdcc_map.h"

namespace zelkar {
namespace {

const std::string kPrograms = ZELKAR_E2E_PROGRAMS;

TEST(ChipPeripherals, ATimerInterruptBlinkTogglesAtItsProgrammedRate) {
    sim::Core8051Target target;
    const auto hex = hexfile::ReadIntelHexFile(kPrograms + "/timer_blink.ihx");
    ASSERT_TRUE(hex.ok) << hex.error;
    for (const auto& record : hex.image.records) {
        std::copy(record.data.begin(), record.data.end(), target.Code().begin() + record.address);
    }
    target.Reset();
    sim8051::Core8051& core = target.Core();
    // The cycle of every change of P1.0 over 100 ms of chip time.
    std::vector<uint64_t> toggles;
    bool level = (target.Sfr()[0x90 - 0x80] & 1) != 0;
    while (core.CycleCount() < 100'000) {
        core.Step();
        const bool now = (target.Sfr()[0x90 - 0x80] & 1) != 0;
        if (now != level) toggles.push_back(core.CycleCount());
        level = now;
    }
    ASSERT_GE(toggles.size(), 9u) << "about one toggle every 10 ms";
    for (std::size_t i = 1; i < toggles.size(); ++i) {
        const uint64_t period = toggles[i] - toggles[i - 1];
        EXPECT_NEAR(static_cast<double>(period), 10000.0, 20.0) << "toggle " << i;
    }
}

class SerialOutputTest : public ::testing::Test {
protected:
    static testing::SimulatedProbeSetup ProbeSetup() {
        testing::SimulatedProbeSetup setup;
        setup.probe.pace = sim::Pace::Fastest;
        setup.target = [] { return std::make_unique<sim::Core8051Target>(); };
        return setup;
    }
    void SetUp() override { ASSERT_EQ(world.startResult, kDone); }

    testing::DriverOnSimulatedProbe world{ProbeSetup()};
    Driver& driver = world.driver;
    host::FakeHost& host = world.host;
    std::shared_ptr<sim::SimulatedProbe>& probe = world.probe;
};

TEST_F(SerialOutputTest, PrintfReachesTheHostProgram) {
    std::string error;
    ASSERT_TRUE(host.LoadImageFromHexFile(kPrograms + "/serial_hello.ihx", &error)) << error;
    ASSERT_EQ(driver.AG_Init(kInitPrepareDownload, nullptr), 0u);
    ASSERT_EQ(driver.AG_Init(kInitRunDownload, nullptr), 0u);
    driver.AG_Init(kInitResetTarget, nullptr);
    const auto symbols = testing::ReadSdccMap(kPrograms + "/serial_hello.map");
    host.AddBreakpoint(kBreakExec, true, CodeAddress(symbols.at("C:_finished")));
    EXPECT_EQ(driver.AG_GoStep(kGoStepGo, 0, nullptr), 0u);
    EXPECT_EQ(host.pcCell, CodeAddress(symbols.at("C:_finished")));
    EXPECT_EQ(probe->TakeSerialOutput(), "Hello, 8051! 42\n");
}

}  // namespace
}  // namespace zelkar
