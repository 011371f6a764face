/*
 * Drives AG_Serial with the write code and with others, and checks that only a write reaches the
 * host window, as one sent message that carries a record of the three arguments.
 */
#include "tests/native/support/driver_fixture.h"

namespace zelkar {
namespace {

using SerialTest = testing::DriverFixture;

// The 0x0007 in the upper half is ignored when the code is matched. The message is sent and not
// posted, so the host has handled it by the time AG_Serial returns.
TEST_F(SerialTest, WriteSendsTheRecordToTheHostWindow) {
    host.HandOverCells();
    EXPECT_EQ(driver.AG_Serial(0x00070000 | kSerialWrite, 0x11, 0x22, 0x33), 0u);
    ASSERT_EQ(host.serialRecords.size(), 1u);
    const SerialRecord& record = host.serialRecords[0];
    EXPECT_EQ(record.word0, 0x11u);
    EXPECT_EQ(record.word1, 0x22u);
    EXPECT_EQ(record.word4, 0x33u);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_FALSE(host.messages[0].posted);
    EXPECT_EQ(host.messages[0].window, host.kWindow);
    EXPECT_EQ(host.messages[0].message, host.kMessage);
    EXPECT_EQ(host.messages[0].wParam, kMessageSerial);
}

TEST_F(SerialTest, OtherCodesSendNothing) {
    host.HandOverCells();
    // 0x10000 has a low half of 0, so it counts as code 0 and not as a write.
    for (std::uint32_t code : {0u, 2u, 3u, 0x10000u}) EXPECT_EQ(driver.AG_Serial(code, 1, 2, 3), 0u);
    EXPECT_TRUE(host.messages.empty());
}

}  // namespace
}  // namespace zelkar
