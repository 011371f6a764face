// AG_MemAtt: mapping requests and attribute-word locations.
#include "tests/native/support/driver_fixture.h"

namespace zelkar {
namespace {

// Checks how AG_MemAtt changes the shadow map and what it writes back into the request. SetUp
// hands over the host's cells and starts a session, which makes the default map the tests build
// on. They use code segments outside that map, so a word found there comes from the request under
// test.
class MemoryAttributesTest : public testing::DriverFixture {
protected:
    void SetUp() override {
        host.HandOverCells();
        driver.AG_Init(kInitStartSession, nullptr);  // no probe: the map is made all the same
    }
};

TEST_F(MemoryAttributesTest, MapWithAttributeZeroUsesSeven) {
    AddressRecord request{CodeAddress(0x010000), 0x1234, 0x10};
    EXPECT_EQ(driver.AG_MemAtt(kMemAttMap, 0, &request), 0u);
    EXPECT_EQ(request.error, 0u);
    // The last of the 0x10 bytes, so the whole range was mapped.
    EXPECT_EQ(*driver.shadow.AttributeAt(CodeAddress(0x01000F)), 0x0007);
    AddressRecord other{CodeAddress(0x020000), 0, 1};
    // Only the low half of the attribute reaches the word: 0x12340005 is stored as 0x0005.
    driver.AG_MemAtt(kMemAttMap, 0x12340005, &other);
    EXPECT_EQ(*driver.shadow.AttributeAt(CodeAddress(0x020000)), 0x0005);
}

TEST_F(MemoryAttributesTest, CodeTwoHandsOutTheWordsLocation) {
    AddressRecord request{XdataAddress(0x1234), 0, 0};
    EXPECT_EQ(driver.AG_MemAtt(kMemAttWordAddress, 0, &request), 0u);
    // The address field is both input and output: the target address goes in, a pointer to its
    // attribute word comes out.
    EXPECT_EQ(reinterpret_cast<AttributeWord*>(request.address), driver.shadow.AttributeAt(XdataAddress(0x1234)));
    AddressRecord sfr{DataAddress(0x80), 0, 0};
    driver.AG_MemAtt(kMemAttWordAddress, 0, &sfr);
    EXPECT_EQ(sfr.address, 0u) << "an empty slot gives null";
}

TEST_F(MemoryAttributesTest, OtherCodesLeaveTheRequestUntouched) {
    AddressRecord request{XdataAddress(0x1234), 77, 5};
    EXPECT_EQ(driver.AG_MemAtt(3, 0, &request), 0u);
    EXPECT_EQ(request.address, XdataAddress(0x1234));
    EXPECT_EQ(request.error, 77u);
}

TEST_F(MemoryAttributesTest, RefusedWhileRunning) {
    driver.flags.targetRunning = true;
    AddressRecord request{CodeAddress(0x030000), 0, 1};
    EXPECT_EQ(driver.AG_MemAtt(kMemAttMap, 0, &request), kRefused);
    // Null shows that the refusal came before any segment was made.
    EXPECT_EQ(driver.shadow.AttributeAt(CodeAddress(0x030000)), nullptr);
}

}  // namespace
}  // namespace zelkar
