// The history window: the probe records no trace, so there is nothing to
// serve; a table with entries is served within its count.
#include "tests/native/support/driver_fixture.h"

namespace zelkar {
namespace {

class HistoryTest : public testing::DriverFixture {
protected:
    void SetUp() override {
        host.HandOverCells();
        driver.AG_Init(kInitStartSession, nullptr);
    }
};

TEST_F(HistoryTest, EmptyHistoryServesNothingAndInventsNoAddresses) {
    EXPECT_EQ(driver.AG_HistFunc(kHistCount, 0, 0), 0u);
    EXPECT_EQ(driver.AG_HistFunc(kHistCount, 0, 0), 0u);
    for (std::int32_t index : {0, 4, 10, 255, 256, -1}) {
        EXPECT_EQ(driver.AG_HistFunc(kHistEntry, index, 0), 0u) << index;
    }
    EXPECT_EQ(driver.AG_HistFunc(kHistNeighbour, 10, 1), 0u);
    EXPECT_EQ(driver.AG_HistFunc(kHistNeighbour, 10, 0), 0u);
    driver.AG_GoStep(kGoStepGo, 0, nullptr);
    EXPECT_EQ(driver.AG_HistFunc(kHistCount, 0, 0), 0u);
}

TEST_F(HistoryTest, RecordedEntriesAreServedAsCodeAddressesWithinTheCount) {
    for (std::uint32_t i = 0; i < 3; ++i) driver.history.entries[i] = 0x100 + i;
    driver.history.historyCount = 3;
    struct Case {
        std::uint32_t type;
        std::int32_t index, direction;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {kHistCount, 0, 0, 3},                    // count
        {kHistEntry, 0, 0, CodeAddress(0x0100)},  // entries carry the CODE space
        {kHistEntry, 2, 0, CodeAddress(0x0102)},  //
        {kHistEntry, 3, 0, 0},                    // past the count
        {kHistEntry, -1, 0, 0},                   // negative index is a huge unsigned one
        {kHistNeighbour, 1, 1, 2},                // next
        {kHistNeighbour, 3, 1, 0},                // no next past the count
        {kHistNeighbour, 2, 0, 1},                // previous
        {kHistNeighbour, 0, 0, 0},                // no previous before the first
        {2, 0, 0, 0},                             // unknown types
        {7, 1, 1, 0},                             //
    };
    for (const Case& c : cases) {
        EXPECT_EQ(driver.AG_HistFunc(c.type, c.index, c.direction), c.expected)
            << "type " << c.type << " index " << c.index << " direction " << c.direction;
    }
}

TEST_F(HistoryTest, CountIsZeroWhileTheTargetRuns) {
    driver.history.historyCount = 3;
    driver.flags.targetRunning = true;
    EXPECT_EQ(driver.AG_HistFunc(kHistCount, 0, 0), 0u);
}

TEST_F(HistoryTest, GoStepAndResetForgetTheHistory) {
    driver.history.historyCount = 3;
    driver.AG_GoStep(kGoStepStep, 1, nullptr);
    EXPECT_EQ(driver.history.historyCount, 0u);
    driver.history.historyCount = 3;
    driver.AG_Init(kInitResetTarget, nullptr);
    EXPECT_EQ(driver.history.historyCount, 0u);
}

}  // namespace
}  // namespace zelkar
