// The AG_Init dispatch, the host's cells and the guards every export applies.
#include <cstring>

#include "tests/native/support/driver_fixture.h"

namespace zelkar {
namespace {

class EntryFrameTest : public testing::DriverFixture {
protected:
    void SetUp() override { host.HandOverCells(); }
};

TEST_F(EntryFrameTest, FeatureQueriesAnswerTheirBitAndOtherGroupTwoItemsAnswerZero) {
    driver.AG_Init(0x0100, nullptr);
    for (std::uint32_t item = 0x0200; item <= 0x0208; ++item) {
        EXPECT_EQ(driver.AG_Init(item, nullptr), 0u) << std::hex << item;
    }
    driver.featureBits = 0x41;  // nothing in the driver sets them; check the mapping
    EXPECT_EQ(driver.AG_Init(0x0201, nullptr), 1u);
    EXPECT_EQ(driver.AG_Init(0x0202, nullptr), 0u);
    EXPECT_EQ(driver.AG_Init(0x0207, nullptr), 1u);
    EXPECT_EQ(driver.AG_Init(0x0208, nullptr), 0u);
    EXPECT_EQ(driver.AG_Init(0x0200, nullptr), 0u);
}

TEST_F(EntryFrameTest, SessionStartClearsTheFeatureBits) {
    driver.featureBits = 0xFFFFFFFF;
    driver.AG_Init(0x01FF, nullptr);
    EXPECT_EQ(driver.featureBits, 0xFFFFFF80u);
}

TEST_F(EntryFrameTest, HostCellsAreKept) {
    EXPECT_EQ(driver.host.hostWindow, host.kWindow);
    EXPECT_EQ(driver.host.hostMessage, host.kMessage);
    EXPECT_NE(driver.host.hostCallback, nullptr);
    EXPECT_EQ(driver.host.breakpointListCell, &host.breakpointHead);
    EXPECT_EQ(driver.host.hostPcCell, &host.pcCell);
    EXPECT_EQ(driver.host.activeDialogCell, &host.activeDialogCell);
    EXPECT_EQ(driver.AG_Init(0x030B, reinterpret_cast<void*>(0x1234)), 0u);
}

TEST_F(EntryFrameTest, ExtensionMenuIsHandedOverWithItsRows) {
    auto* table = static_cast<ExtensionMenuEntry*>(host.extensionMenuCell);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[0].kind, 1);
    EXPECT_STREQ(table[0].label, "Target Settings");
    EXPECT_EQ(table[0].dialog, nullptr);
    EXPECT_EQ(table[1].kind, 1);
    EXPECT_STREQ(table[1].label, "Modeless Dialog");
    ASSERT_NE(table[1].dialog, nullptr);
    EXPECT_EQ(table[1].dialog->window, 0u);
    EXPECT_EQ(table[1].dialog->left, -1);
    EXPECT_EQ(table[1].dialog->bottom, -1);
    EXPECT_EQ(table[2].kind, -1);
}

TEST_F(EntryFrameTest, UpdateFunctionHandedOverRefreshesTheDialogs) {
    int updates = 0;
    static int* counter = nullptr;
    counter = &updates;
    driver.extensionMenu.testDialogState.update = [] { ++*counter; };
    auto update = reinterpret_cast<void (*)()>(host.updateFunctionCell);
    ASSERT_NE(update, nullptr);
    update();
    EXPECT_EQ(updates, 1);
}

TEST_F(EntryFrameTest, UnknownItemsAnswerZeroAndDoNothing) {
    for (std::uint32_t item : {0x0000u, 0x0300u, 0x03FFu, 0x0400u, 0x0500u, 0xFFFFu}) {
        EXPECT_EQ(driver.AG_Init(item, nullptr), 0u) << std::hex << item;
    }
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(host.callbacks.empty());
}

TEST_F(EntryFrameTest, OnlyTheLowSixteenBitsSelectTheItem) {
    driver.featureBits = 0x1;
    EXPECT_EQ(driver.AG_Init(0xABCD0201, nullptr), 1u);
}

struct GuardedCall {
    const char* name;
    std::function<std::uint64_t(Driver&)> call;
    std::uint64_t refused;
    friend void PrintTo(const GuardedCall& call, std::ostream* os) { *os << call.name; }
};

class ClosedSessionTest : public EntryFrameTest, public ::testing::WithParamInterface<GuardedCall> {};

TEST_P(ClosedSessionTest, RefusesWithoutAMessage) {
    driver.flags.sessionClosed = true;
    EXPECT_EQ(GetParam().call(driver), GetParam().refused) << GetParam().name;
    EXPECT_TRUE(host.messages.empty()) << GetParam().name;
    EXPECT_TRUE(host.boxes.empty());
}

AddressRecord request{0xFF000000, 0, 4};
std::uint8_t buffer[4];

INSTANTIATE_TEST_SUITE_P(
    Exports, ClosedSessionTest,
    ::testing::Values(GuardedCall{"AG_MemAcc", [](Driver& d) { return d.AG_MemAcc(1, buffer, &request, 4); }, 1},
                      GuardedCall{"AG_MemAtt", [](Driver& d) { return d.AG_MemAtt(1, 0, &request); }, 1},
                      GuardedCall{"AG_RegAcc", [](Driver& d) { return d.AG_RegAcc(1, 0, buffer); }, 1},
                      GuardedCall{"AG_AllReg", [](Driver& d) { return d.AG_AllReg(1, nullptr); }, 1},
                      GuardedCall{"AG_GoStep", [](Driver& d) { return d.AG_GoStep(4, 0, nullptr); }, 0},
                      GuardedCall{"AG_HistFunc", [](Driver& d) { return d.AG_HistFunc(3, 0, 0); }, 0},
                      GuardedCall{"AG_Serial", [](Driver& d) { return d.AG_Serial(1, 1, 2, 3); }, 0},
                      GuardedCall{"AG_BpInfo", [](Driver& d) { return d.AG_BpInfo(1, &request); }, 0},
                      GuardedCall{"AG_BreakFunc",
                                  [](Driver& d) {
                                      BreakpointRecord record{};
                                      return reinterpret_cast<std::uintptr_t>(d.AG_BreakFunc(5, 0, &request, &record));
                                  },
                                  0}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(EntryFrameTest, WhileRunningMemoryAndRegisterExportsRefuseUnlessTheFeatureIsThere) {
    driver.flags.targetRunning = true;
    AddressRecord record{0xFF000000, 0, 4};
    std::uint8_t bytes[4];
    EXPECT_EQ(driver.AG_MemAcc(1, bytes, &record, 4), 1u);
    EXPECT_EQ(driver.AG_MemAtt(1, 0, &record), 1u);
    EXPECT_EQ(driver.AG_RegAcc(1, 0, bytes), 1u);
    EXPECT_EQ(driver.AG_AllReg(1, nullptr), 1u);
    driver.featureBits = 0x1;  // memory while running
    EXPECT_NE(driver.AG_MemAtt(1, 0, &record), 1u);
    EXPECT_EQ(driver.AG_RegAcc(1, 0, bytes), 1u);
    driver.featureBits = 0x2;  // registers while running
    EXPECT_NE(driver.AG_RegAcc(1, 0, bytes), 1u);
    EXPECT_EQ(driver.AG_MemAtt(1, 0, &record), 1u);
}

TEST_F(EntryFrameTest, DllUv3CapAnswersZeroForCodesItDoesNotServe) {
    OptionsRecord record{};
    EXPECT_EQ(driver.DllUv3Cap(0, &record), 0u);
    EXPECT_EQ(driver.DllUv3Cap(99, &record), 0u);
}

}  // namespace
}  // namespace zelkar
