// AG_MemAtt: mapping requests and attribute-word locations.
#include "tests/native/support/driver_fixture.h"

namespace zelkar {
namespace {

class MemoryAttributesTest : public testing::DriverFixture {
protected:
    void SetUp() override {
        host.HandOverCells();
        driver.AG_Init(0x0100, nullptr);  // no probe: the map is made all the same
    }
};

TEST_F(MemoryAttributesTest, MapWithAttributeZeroUsesSeven) {
    AddressRecord request{0xFF010000, 0x1234, 0x10};
    EXPECT_EQ(driver.AG_MemAtt(1, 0, &request), 0u);
    EXPECT_EQ(request.error, 0u);
    EXPECT_EQ(*driver.shadow.AttributeAt(0xFF01000F), 0x0007);
    AddressRecord other{0xFF020000, 0, 1};
    driver.AG_MemAtt(1, 0x12340005, &other);
    EXPECT_EQ(*driver.shadow.AttributeAt(0xFF020000), 0x0005);
}

TEST_F(MemoryAttributesTest, CodeTwoHandsOutTheWordsLocation) {
    AddressRecord request{0x01001234, 0, 0};
    EXPECT_EQ(driver.AG_MemAtt(2, 0, &request), 0u);
    EXPECT_EQ(reinterpret_cast<AttributeWord*>(request.address), driver.shadow.AttributeAt(0x01001234));
    AddressRecord sfr{0xF0000080, 0, 0};
    driver.AG_MemAtt(2, 0, &sfr);
    EXPECT_EQ(sfr.address, 0u) << "an empty slot gives null";
}

TEST_F(MemoryAttributesTest, OtherCodesLeaveTheRequestUntouched) {
    AddressRecord request{0x01001234, 77, 5};
    EXPECT_EQ(driver.AG_MemAtt(3, 0, &request), 0u);
    EXPECT_EQ(request.address, 0x01001234u);
    EXPECT_EQ(request.error, 77u);
}

TEST_F(MemoryAttributesTest, RefusedWhileRunning) {
    driver.flags.targetRunning = true;
    AddressRecord request{0xFF030000, 0, 1};
    EXPECT_EQ(driver.AG_MemAtt(1, 0, &request), 1u);
    EXPECT_EQ(driver.shadow.AttributeAt(0xFF030000), nullptr);
}

}  // namespace
}  // namespace zelkar
