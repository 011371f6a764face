// The bus as the driver sees it: only through the ZelkarHidPort functions.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "probe_exchange.h"
#include "simprobe/simulated_hid_bus.h"

namespace zelkar::sim {
namespace {

using testing::PcQuery;

// The number goes into the path only, so two mice have equal vendor, product and version and can
// be told apart by path alone.
HidDeviceIdentity Mouse(int n) { return {"/wine/hid/mouse" + std::to_string(n), 0x845E, 0x0001, 0x0100}; }

// The probe sits between two silent devices, so a test notices if the bus loses the order of
// adding or takes the first device instead of the one whose path was asked for.
class HidBusPort : public ::testing::Test {
protected:
    void SetUp() override {
        bus.AddSilentDevice(Mouse(0));
        probe = bus.AddProbe();
        bus.AddSilentDevice(Mouse(1));
        port = bus.Port();
    }

    // The port returns how many devices are present, which may exceed the capacity, so the list is
    // cut to the smaller of the two: 3 present with room for 8 gives 3 entries, with room for 1
    // gives 1.
    std::vector<ZelkarHidDeviceInfo> Enumerate(int capacity) {
        std::vector<ZelkarHidDeviceInfo> devices(capacity);
        const int present = port.enumerate(port.context, devices.data(), capacity);
        devices.resize(std::min(present, capacity));
        return devices;
    }
    intptr_t Open(const char* path) { return port.open(port.context, path); }
    uint32_t Write(intptr_t id, const Report& report) { return port.write(port.context, id, report.data(), 1000); }
    int Read(intptr_t id, Report& report, unsigned timeoutMs = 1000) {
        return port.read(port.context, id, report.data(), timeoutMs);
    }

    SimulatedHidBus bus;
    std::shared_ptr<SimulatedProbe> probe;
    ZelkarHidPort port{};
};

TEST_F(HidBusPort, EnumeratesInOrderWithIdentities) {
    const std::vector<ZelkarHidDeviceInfo> devices = Enumerate(8);
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_STREQ(devices[0].path, "/wine/hid/mouse0");
    EXPECT_STREQ(devices[1].path, DefaultProbeIdentity().path.c_str());
    EXPECT_EQ(devices[1].vendorId, 0x0F60);
    EXPECT_EQ(devices[1].productId, 0x4820);
    EXPECT_EQ(devices[1].versionNumber, 0x0002);
    EXPECT_STREQ(devices[2].path, "/wine/hid/mouse1");
    EXPECT_EQ(devices[2].vendorId, 0x845E);
    EXPECT_EQ(devices[2].versionNumber, 0x0100);
}

TEST_F(HidBusPort, EnumerateCountsPastTheCapacity) {
    ZelkarHidDeviceInfo one{};
    // The return value stays 3 although only one entry is filled in, so a caller can learn the
    // size it needs; a null buffer with capacity 0 is a pure count.
    EXPECT_EQ(port.enumerate(port.context, &one, 1), 3);
    EXPECT_STREQ(one.path, "/wine/hid/mouse0");
    EXPECT_EQ(port.enumerate(port.context, nullptr, 0), 3);
}

TEST_F(HidBusPort, OpenedProbeAnswersThroughThePort) {
    probe->GetTarget().SetPc(0x2345);
    const intptr_t id = Open(DefaultProbeIdentity().path.c_str());
    ASSERT_GE(id, 0);
    EXPECT_EQ(Write(id, PcQuery()), 0u);
    Report answer{};
    ASSERT_EQ(Read(id, answer), kReadOk);
    EXPECT_EQ(testing::ValueOf(answer), 0x2345);
    // One entry is the query and the other its answer.
    EXPECT_EQ(probe->Record().size(), 2u);
}

// UINT_MAX milliseconds is about 49 days, so the test can only finish if an empty queue is
// reported without waiting.
TEST_F(HidBusPort, ReadWithNothingQueuedTimesOutAtOnce) {
    const intptr_t id = Open(DefaultProbeIdentity().path.c_str());
    Report answer{};
    EXPECT_EQ(Read(id, answer, UINT_MAX), kReadTimedOut);  // would hang if it waited
}

// One way to make an open fail: prepare puts the bus or the probe into the state, then path is
// opened. The plain function pointer accepts only lambdas without captures, so a case has to work
// through the two arguments.
struct RefusedOpen {
    const char* name;
    void (*prepare)(SimulatedHidBus&, SimulatedProbe&);
    const char* path;  // null: the probe's own path
    // Found by the test framework through the argument's type, so a failing case is printed by its
    // name rather than as raw bytes.
    friend void PrintTo(const RefusedOpen& c, std::ostream* os) { *os << c.name; }
};

// The base fixture already derives from the framework's Test class, so only the parameter
// interface is added; TestWithParam would bring in Test a second time.
class HidBusRefusedOpen : public HidBusPort, public ::testing::WithParamInterface<RefusedOpen> {};

TEST_P(HidBusRefusedOpen, AnswersMinusOne) {
    // Runs after SetUp, so the probe is already on the bus when it is held or unplugged.
    GetParam().prepare(bus, *probe);
    const std::string path = GetParam().path ? GetParam().path : DefaultProbeIdentity().path;
    EXPECT_EQ(Open(path.c_str()), -1);
    EXPECT_EQ(bus.RefusedOpens(), 1u);
    EXPECT_EQ(bus.OpenIds(), 0u);
}

// The last case leaves the probe untouched and fails by its path alone. The names become part of
// the test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, HidBusRefusedOpen,
    ::testing::Values(RefusedOpen{"HeldExclusively",
                                  [](SimulatedHidBus&, SimulatedProbe& p) { p.SetHeldExclusively(true); }, nullptr},
                      RefusedOpen{"Unplugged", [](SimulatedHidBus&, SimulatedProbe& p) { p.Unplug(); }, nullptr},
                      RefusedOpen{"UnknownPath", [](SimulatedHidBus&, SimulatedProbe&) {}, "/no/such/device"}),
    [](const ::testing::TestParamInfo<RefusedOpen>& test) { return std::string(test.param.name); });

TEST_F(HidBusPort, NullPathIsRefused) { EXPECT_EQ(Open(nullptr), -1); }

TEST_F(HidBusPort, UnpluggedDeviceDropsOutOfEnumeration) {
    probe->Unplug();
    const std::vector<ZelkarHidDeviceInfo> devices = Enumerate(8);
    ASSERT_EQ(devices.size(), 2u);
    // The second mouse moves up from index 2 to index 1; no gap is left for the unplugged probe.
    EXPECT_STREQ(devices[1].path, "/wine/hid/mouse1");
}

TEST_F(HidBusPort, OpenIdStaysUsableWhenTheDeviceIsLaterHeldExclusively) {
    const intptr_t id = Open(DefaultProbeIdentity().path.c_str());
    // An exclusive hold counts only when a device is opened, unlike unplugging, which also breaks
    // ids that are already open.
    probe->SetHeldExclusively(true);
    EXPECT_EQ(Write(id, PcQuery()), 0u);
}

TEST_F(HidBusPort, DeviceGoneAfterOpenFailsIoThroughThePort) {
    const intptr_t id = Open(DefaultProbeIdentity().path.c_str());
    probe->Unplug();
    Report answer{};
    // The write reports the cause as an error code, while the read has only its general failure
    // value, which still differs from a timeout.
    EXPECT_EQ(Write(id, PcQuery()), kErrorDeviceNotConnected);
    EXPECT_EQ(Read(id, answer), kReadFailed);
}

TEST_F(HidBusPort, ClosedIdNoLongerWorks) {
    const intptr_t id = Open(DefaultProbeIdentity().path.c_str());
    port.close(port.context, id);
    Report answer{};
    EXPECT_EQ(Write(id, PcQuery()), kErrorInvalidHandle);
    EXPECT_EQ(Read(id, answer), kReadFailed);
    port.close(port.context, id);
    // The write, the read and the second close each used a dead id, which makes three; the first
    // close was valid and is not counted. The empty record shows that none of them reached the
    // probe.
    EXPECT_EQ(bus.StrayHandleCalls(), 3u);
    EXPECT_TRUE(probe->Record().empty());
}

TEST_F(HidBusPort, SharedOpensGetDistinctIds) {
    const intptr_t first = Open(DefaultProbeIdentity().path.c_str());
    const intptr_t second = Open(DefaultProbeIdentity().path.c_str());
    EXPECT_GE(first, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(bus.OpenIds(), 2u);
    port.close(port.context, first);
    // Closing one id must not close the device for the other one. The count of successful opens is
    // a running total, so it stays at 2 after the close.
    EXPECT_EQ(Write(second, PcQuery()), 0u);
    EXPECT_EQ(bus.SuccessfulOpens(), 2u);
}

TEST_F(HidBusPort, SilentDeviceTakesWritesAndNeverAnswers) {
    const intptr_t id = Open("/wine/hid/mouse1");
    ASSERT_GE(id, 0);
    EXPECT_EQ(Write(id, PcQuery()), 0u);
    Report answer{};
    // A device without answers gives a timeout, not a failure, and the probe's empty record shows
    // the query did not stray to it.
    EXPECT_EQ(Read(id, answer), kReadTimedOut);
    EXPECT_TRUE(probe->Record().empty());
}

TEST(HidBusTwoProbes, EachIdTalksToItsOwnProbe) {
    SimulatedHidBus bus;
    ProbeSettings second;
    second.identity.path = "sim:zelkar-probe-1";
    second.chipId = kChipId8K;
    auto probeA = bus.AddProbe();
    auto probeB = bus.AddProbe(second);
    const ZelkarHidPort port = bus.Port();
    const intptr_t a = port.open(port.context, "sim:zelkar-probe-0");
    const intptr_t b = port.open(port.context, "sim:zelkar-probe-1");
    // Both ids are open at the same time, and the distinct chip ids show which probe answered.
    for (auto [id, chip] : {std::pair{a, kChipId32K}, std::pair{b, kChipId8K}}) {
        const Report query = testing::IdentifyQuery();
        ASSERT_EQ(port.write(port.context, id, query.data(), 0), 0u);
        Report answer{};
        ASSERT_EQ(port.read(port.context, id, answer.data(), 0), kReadOk);
        EXPECT_EQ(testing::ValueOf(answer), chip);
    }
    // Two entries each, one query and one answer, so neither probe saw the other's traffic.
    EXPECT_EQ(probeA->Record().size(), 2u);
    EXPECT_EQ(probeB->Record().size(), 2u);
}

TEST(HidBusEmpty, EnumeratesNothing) {
    SimulatedHidBus bus;
    const ZelkarHidPort port = bus.Port();
    EXPECT_EQ(port.enumerate(port.context, nullptr, 0), 0);
}

}  // namespace
}  // namespace zelkar::sim
