// An sdcc-built program downloaded into the simulated probe's flash through
// kInitPrepareDownload and kInitRunDownload, then debugged: a breakpoint on main, go, step, and a
// global variable read back through AG_MemAcc.
#include <map>

#include <gtest/gtest.h>

#include "hexfile/intel_hex.h"
#include "simprobe/core8051_target.h"
#include "tests/common/driver_on_simulated_probe.h"
#include "tests/common/sdcc_map.h"

namespace zelkar {
namespace {

// Downloads a small sdcc-built program into a simulated 8051 through the driver's exports, then
// debugs it there. SetUp reads the linker map, so the tests name symbols and do not depend on
// where sdcc placed them. Download puts the image into the host and has the driver write it; the
// debugging tests then reset the target, add breakpoints to the host's list and go, reading the
// outcome from host.pcCell and target memory. A derived fixture repeats the session at another
// pace.
const std::string kPrograms = ZELKAR_E2E_PROGRAMS;

class DownloadAndDebugTest : public ::testing::Test {
protected:
    // The default argument lets gtest construct the fixture without arguments, while a derived
    // fixture can choose another pace.
    explicit DownloadAndDebugTest(sim::Pace pace = sim::Pace::PerPoll) : world(ProbeSetup(pace)) {}

    void SetUp() override {
        symbols = testing::ReadSdccMap(kPrograms + "/counter.map");
        // Checked here because symbols.at throws on a missing name; a failed ASSERT in SetUp keeps
        // the test body from running.
        ASSERT_TRUE(symbols.count("C:_main") && symbols.count("D:_counter") && symbols.count("DATA:_last"));
        ASSERT_EQ(world.startResult, kDone);
    }

    // The order matters: the image must be in the host before the driver is told to prepare, and
    // the prepare comes before the run.
    void Download() {
        std::string error;
        ASSERT_TRUE(host.LoadImageFromHexFile(kPrograms + "/counter.ihx", &error)) << error;
        ASSERT_EQ(driver.AG_Init(kInitPrepareDownload, nullptr), kDone);
        ASSERT_EQ(driver.AG_Init(kInitRunDownload, nullptr), kDone) << host.AllOutput();
    }
    // The map holds plain offsets. SpaceAddress joins one to the code space, so that the result
    // can be compared with host.pcCell and used in a breakpoint record.
    std::uint32_t Code(const char* symbol) { return SpaceAddress(kSpaceCode, symbols.at(symbol)); }

    // Static because it runs in the constructor's initializer list, before any member exists.
    static testing::SimulatedProbeSetup ProbeSetup(sim::Pace pace) {
        testing::SimulatedProbeSetup setup;
        setup.probe.pace = pace;
        setup.target = [] { return std::make_unique<sim::Core8051Target>(); };
        return setup;
    }

    // Must stay ahead of the references below: members are initialized in declaration order, and
    // these bind to parts of it.
    testing::DriverOnSimulatedProbe world;
    Driver& driver = world.driver;
    host::FakeHost& host = world.host;
    std::shared_ptr<sim::SimulatedProbe>& probe = world.probe;
    std::map<std::string, std::uint32_t> symbols;
};

TEST_F(DownloadAndDebugTest, TheProbesFlashHoldsTheHexFile) {
    Download();
    const auto hex = hexfile::ReadIntelHexFile(kPrograms + "/counter.ihx");
    ASSERT_TRUE(hex.ok) << hex.error;
    auto flash = probe->GetTarget().Code();
    std::size_t compared = 0;
    for (const auto& record : hex.image.records) {
        for (std::size_t i = 0; i < record.data.size(); ++i, ++compared) {
            ASSERT_EQ(flash[record.address + i], record.data[i]) << std::hex << record.address + i;
        }
    }
    // Keeps the loop above from passing on a hex file with next to no data.
    EXPECT_GT(compared, 100u);
    EXPECT_EQ(driver.probe.verify.probeCrc, driver.probe.verify.imageCrc);
    const std::string output = host.AllOutput();
    EXPECT_NE(output.find("Flash Erase Done.\n"), std::string::npos);
    EXPECT_NE(output.find("CRC:0x"), std::string::npos);
    EXPECT_NE(output.find("Flash Verify Done:"), std::string::npos);
}

TEST_F(DownloadAndDebugTest, BreakOnMainStepAndReadAGlobal) {
    Download();
    driver.AG_Init(kInitResetTarget, nullptr);  // reset: the program starts from 0

    const TargetAddress main = Code("C:_main");
    AddressRecord at{main, 0, 0};
    EXPECT_EQ(driver.AG_BpInfo(kBpInfoSet, &at), 0u);
    auto& onMain = host.AddBreakpoint(kBreakExec, true, main);
    EXPECT_EQ(driver.AG_GoStep(kGoStepGo, 0, nullptr), 0u);
    EXPECT_EQ(host.pcCell, main) << host.AllOutput();
    // The stop has to take the breakpoints off the probe again, so the count is back at zero
    // between runs.
    EXPECT_EQ(driver.probe.hwBreakpointCount, 0) << "pushed for the go, removed after it";

    EXPECT_EQ(driver.AG_GoStep(kGoStepStep, 1, nullptr), 0u);
    EXPECT_GT(host.pcCell, main);
    // An 8051 instruction is one to three bytes long, so a step that does not jump moves the PC by
    // at most 3.
    EXPECT_LE(host.pcCell, main + 3) << "one instruction further";

    // The record stays in the list, but a disabled one is not pushed, so the next go has only the
    // breakpoint on bump.
    onMain.flags &= ~kBreakEnabled;
    host.AddBreakpoint(kBreakExec, true, Code("C:_bump"));
    driver.AG_GoStep(kGoStepGo, 0, nullptr);
    ASSERT_EQ(host.pcCell, Code("C:_bump"));
    std::vector<std::uint8_t> counter;
    EXPECT_EQ(host.ReadMemory(XdataAddress(symbols.at("D:_counter")), counter, 2), 0u);
    // sdcc stores the low byte first, so 0x1234 reads as 34 12. The stop is at bump's entry,
    // before the increment.
    EXPECT_EQ(counter, (std::vector<std::uint8_t>{0x34, 0x12})) << "main set it before the first call";

    // This go starts on the breakpoint itself and must get past it. One pass through bump makes
    // counter 0x1235 and last its low byte, 0x35.
    driver.AG_GoStep(kGoStepGo, 0, nullptr);  // once round the loop
    ASSERT_EQ(host.pcCell, Code("C:_bump"));
    host.ReadMemory(XdataAddress(symbols.at("D:_counter")), counter, 2);
    EXPECT_EQ(counter, (std::vector<std::uint8_t>{0x35, 0x12}));
    std::vector<std::uint8_t> last;
    EXPECT_EQ(host.ReadMemory(DataAddress(symbols.at("DATA:_last")), last, 1), 0u);
    EXPECT_EQ(last, (std::vector<std::uint8_t>{0x35}));
    std::uint8_t r[4] = {};
    EXPECT_EQ(driver.AG_RegAcc(kRegRead, kRegisterPc, r), 0u);
    // The register comes back low byte first and is compared with the plain offset from the map,
    // without the space that host.pcCell carries.
    EXPECT_EQ(r[0] | r[1] << 8, static_cast<int>(symbols.at("C:_bump")));
}

// The same session with the chip running on the probe's own thread, as a
// chip does: the driver's polls only watch it.
class PacedDownloadAndDebugTest : public DownloadAndDebugTest {
protected:
    PacedDownloadAndDebugTest() : DownloadAndDebugTest(sim::Pace::Fastest) {}
};

TEST_F(PacedDownloadAndDebugTest, BreakOnMainAndRunToBumpWhileTheChipRunsByItself) {
    Download();
    driver.AG_Init(kInitResetTarget, nullptr);
    host.AddBreakpoint(kBreakExec, true, Code("C:_main"));
    EXPECT_EQ(driver.AG_GoStep(kGoStepGo, 0, nullptr), 0u);
    EXPECT_EQ(host.pcCell, Code("C:_main"));
    host.ClearBreakpoints();
    host.AddBreakpoint(kBreakExec, true, Code("C:_bump"));
    driver.AG_GoStep(kGoStepGo, 0, nullptr);
    EXPECT_EQ(host.pcCell, Code("C:_bump"));
    std::vector<std::uint8_t> counter;
    EXPECT_EQ(host.ReadMemory(XdataAddress(symbols.at("D:_counter")), counter, 2), 0u);
    // Had the chip run past the breakpoint, bump would have gone on counting; 0x1234 shows that it
    // stopped at the first entry.
    EXPECT_EQ(counter, (std::vector<std::uint8_t>{0x34, 0x12}));
}

}  // namespace
}  // namespace zelkar
