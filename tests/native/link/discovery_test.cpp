// Finding the probe: the vendor/product/version match, first match wins, a
// match that cannot be opened ends the search.
#include <gtest/gtest.h>

#include "driver/link/probe_link.h"
#include "platform/fake/fake_platform.h"
#include "simprobe/simulated_hid_bus.h"

namespace zelkar {
namespace {

using sim::HidDeviceIdentity;

// A test puts devices on the bus, calls Attach to make the bus visible to the link, then searches
// with openHidDevice, which gives 0 when a device was opened and 1 otherwise.
class DiscoveryTest : public ::testing::Test {
protected:
    void Attach() {
        port = bus.Port();
        platform.SetHidPort(&port);
    }
    // Members are destroyed in reverse order, so port and bus go before link and platform. The
    // handle is closed and the platform's pointer to port withdrawn here, while all of them still
    // exist.
    ~DiscoveryTest() override {
        link.closeHidDevice();
        platform.SetHidPort(nullptr);
    }

    std::shared_ptr<sim::SilentHidDevice> Add(const char* path, std::uint16_t vendor, std::uint16_t product,
                                              std::uint16_t version) {
        return bus.AddSilentDevice(HidDeviceIdentity{path, vendor, product, version});
    }

    FakePlatform platform;
    ProbeLink link{platform};
    sim::SimulatedHidBus bus;
    ZelkarHidPort port{};
};

TEST_F(DiscoveryTest, NoDeviceAtAll) {
    Attach();
    EXPECT_EQ(link.openHidDevice(), 1);
    EXPECT_EQ(link.deviceHandle, kClosedDevice);
}

// Attach is left out on purpose: the platform has no port at all, unlike an attached bus with
// nothing on it.
TEST_F(DiscoveryTest, WithoutAnyHidPortNothingIsFound) {
    EXPECT_EQ(link.openHidDevice(), 1);
    EXPECT_FALSE(link.DeviceOpen());
}

struct MatchCase {
    const char* name;
    std::uint16_t vendor, product, version;
    bool matches;
    // Lets GoogleTest show a failing case by its name instead of its raw bytes.
    friend void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }
};

class DiscoveryMatchTest : public DiscoveryTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(DiscoveryMatchTest, MatchesOnVendorProductAndEitherVersion) {
    // A device that does not match comes first, so the search has to pass over it to reach the
    // candidate.
    Add("wine-mouse", 0x845E, 0x0001, 0x0002);
    Add("candidate", GetParam().vendor, GetParam().product, GetParam().version);
    Attach();
    EXPECT_EQ(link.openHidDevice(), GetParam().matches ? 0 : 1);
    EXPECT_EQ(link.DeviceOpen(), GetParam().matches);
    EXPECT_EQ(bus.SuccessfulOpens(), GetParam().matches ? 1u : 0u) << "others are never opened for I/O";
}

// Versions 2 and 3 are accepted; each of the other rows differs from an accepted identity in a
// single field, by one. The names become part of the test names, so they must be unique and free
// of spaces and hyphens.
INSTANTIATE_TEST_SUITE_P(Devices, DiscoveryMatchTest,
                         ::testing::Values(MatchCase{"version2", 0x0F60, 0x4820, 0x0002, true},
                                           MatchCase{"version3", 0x0F60, 0x4820, 0x0003, true},
                                           MatchCase{"version1", 0x0F60, 0x4820, 0x0001, false},
                                           MatchCase{"otherProduct", 0x0F60, 0x4821, 0x0002, false},
                                           MatchCase{"otherVendor", 0x0F61, 0x4820, 0x0002, false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(DiscoveryTest, FirstMatchInEnumerationOrderWins) {
    // The earlier device has the higher version, so a search that preferred either the lowest
    // version or the last match would be caught by one of the checks on order.
    auto first = Add("first", 0x0F60, 0x4820, 0x0003);
    auto second = Add("second", 0x0F60, 0x4820, 0x0002);
    Attach();
    ASSERT_EQ(link.openHidDevice(), 0);
    EXPECT_EQ(bus.SuccessfulOpens(), 1u);
    EXPECT_EQ(link.deviceHandle, 1);
}

// A match that refuses to open gives the same result as no device. The free device behind it would
// have opened, so zero successful opens proves that the search stopped.
TEST_F(DiscoveryTest, AMatchHeldExclusivelyEndsTheSearch) {
    Add("held", 0x0F60, 0x4820, 0x0002)->SetHeldExclusively(true);
    Add("free", 0x0F60, 0x4820, 0x0002);
    Attach();
    EXPECT_EQ(link.openHidDevice(), 1);
    EXPECT_FALSE(link.DeviceOpen());
    EXPECT_EQ(bus.RefusedOpens(), 1u);
    EXPECT_EQ(bus.SuccessfulOpens(), 0u) << "the later match is not tried";
}

TEST_F(DiscoveryTest, MatchFieldsAbove0xFFFFNeverMatch) {
    Add("probe", 0x0F60, 0x4820, 0x0002);
    Attach();
    // Cut to 16 bits, 0x10F60 would be 0x0F60 and match the device on the bus; the comparison has
    // to use the full width.
    link.vendorId = 0x10F60;
    EXPECT_EQ(link.openHidDevice(), 1);
}

TEST_F(DiscoveryTest, SearchingAgainClosesTheHandleHeldBefore) {
    Add("probe", 0x0F60, 0x4820, 0x0002);
    Attach();
    ASSERT_EQ(link.openHidDevice(), 0);
    ASSERT_EQ(link.openHidDevice(), 0);
    // Two opens with one id left open means the second search released the first handle; the close
    // below must then bring the count to zero.
    EXPECT_EQ(bus.SuccessfulOpens(), 2u);
    EXPECT_EQ(bus.OpenIds(), 1u) << "the first handle was closed, not leaked";
    link.closeHidDevice();
    EXPECT_EQ(bus.OpenIds(), 0u);
    EXPECT_EQ(link.deviceHandle, kClosedDevice);
}

}  // namespace
}  // namespace zelkar
