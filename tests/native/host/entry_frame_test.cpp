// The AG_Init dispatch, the host's cells and the guards every export applies.
#include <cstring>

#include "driver/host/guards.h"
#include "tests/native/support/driver_fixture.h"

namespace zelkar {
namespace {

// Each test starts with the host's cells handed over but no session started; a test that needs one
// starts it itself.
class EntryFrameTest : public testing::DriverFixture {
protected:
    void SetUp() override { host.HandOverCells(); }
};

// Session start clears the feature bits, so the loop, which runs one item past either end of the
// feature range, expects only zeros. With 0x41, bits 0 and 6 are set: the first and last feature
// items then answer 1, the last one not with its mask 0x40, and the items just outside the range
// still answer 0.
TEST_F(EntryFrameTest, FeatureQueriesAnswerTheirBitAndOtherGroupTwoItemsAnswerZero) {
    driver.AG_Init(kInitStartSession, nullptr);
    for (std::uint32_t item = kInitFirstFeature - 1; item <= kInitLastFeature + 1; ++item) {
        EXPECT_EQ(driver.AG_Init(item, nullptr), 0u) << std::hex << item;
    }
    driver.featureBits = 0x41;  // nothing in the driver sets them; check the mapping
    EXPECT_EQ(driver.AG_Init(kInitFirstFeature, nullptr), 1u);
    EXPECT_EQ(driver.AG_Init(kInitFirstFeature + 1, nullptr), 0u);
    EXPECT_EQ(driver.AG_Init(kInitLastFeature, nullptr), 1u);
    EXPECT_EQ(driver.AG_Init(kInitLastFeature + 1, nullptr), 0u);
    EXPECT_EQ(driver.AG_Init(kInitFirstFeature - 1, nullptr), 0u);
}

TEST_F(EntryFrameTest, SessionStartClearsTheFeatureBits) {
    // All bits start out set, so the check also shows that the 25 bits above the features survive
    // a session start.
    driver.featureBits = 0xFFFFFFFF;
    driver.AG_Init(kInitStartSession | 0xFF, nullptr);  // any item of the group
    EXPECT_EQ(driver.featureBits, ~0x7Fu);              // the seven feature bits cleared
}

TEST_F(EntryFrameTest, HostCellsAreKept) {
    EXPECT_EQ(driver.host.hostWindow, host.kWindow);
    EXPECT_EQ(driver.host.hostMessage, host.kMessage);
    EXPECT_NE(driver.host.hostCallback, nullptr);
    EXPECT_EQ(driver.host.breakpointListCell, &host.breakpointHead);
    EXPECT_EQ(driver.host.hostPcCell, &host.pcCell);
    EXPECT_EQ(driver.host.activeDialogCell, &host.activeDialogCell);
    EXPECT_EQ(driver.AG_Init(kInitIgnored, reinterpret_cast<void*>(0x1234)), 0u);
}

TEST_F(EntryFrameTest, ExtensionMenuIsHandedOverWithItsRows) {
    auto* table = static_cast<ExtensionMenuEntry*>(host.extensionMenuCell);
    // Asserted rather than expected, since the rows below are read through this pointer.
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[0].kind, kMenuEntryItem);
    EXPECT_STREQ(table[0].label, "Target Settings");
    EXPECT_EQ(table[0].dialog, nullptr);
    EXPECT_EQ(table[1].kind, kMenuEntryItem);
    EXPECT_STREQ(table[1].label, "Modeless Dialog");
    ASSERT_NE(table[1].dialog, nullptr);
    EXPECT_EQ(table[1].dialog->window, 0u);
    EXPECT_EQ(table[1].dialog->left, -1);
    EXPECT_EQ(table[1].dialog->bottom, -1);
    EXPECT_EQ(table[2].kind, kMenuEntryEnd);
}

TEST_F(EntryFrameTest, UpdateFunctionHandedOverRefreshesTheDialogs) {
    int updates = 0;
    // The test installs a lambda without captures as the update function, so the lambda reaches
    // the local count through this static pointer, which is set anew on each run.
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

// The upper half, 0xABCD, must be dropped before the dispatch: with bit 0 set, the answer is the
// same 1 that the bare first feature item gives.
TEST_F(EntryFrameTest, OnlyTheLowSixteenBitsSelectTheItem) {
    driver.featureBits = 0x1;
    EXPECT_EQ(driver.AG_Init(0xABCD0000 | kInitFirstFeature, nullptr), 1u);
}

// One export call and the exact answer expected when it is refused. The call returns 64 bits so
// that exports with different result types, a pointer among them, fit into one table. PrintTo
// makes gtest show the name instead of the raw bytes.
struct GuardedCall {
    const char* name;
    std::function<std::uint64_t(Driver&)> call;
    std::uint64_t refused;
    friend void PrintTo(const GuardedCall& guarded, std::ostream* os) { *os << guarded.name; }
};

class ClosedSessionTest : public EntryFrameTest, public ::testing::WithParamInterface<GuardedCall> {};

TEST_P(ClosedSessionTest, RefusesWithoutAMessage) {
    // The flag is set directly instead of ending the session, because a real end posts a message
    // of its own and the check for no messages would fail.
    driver.flags.sessionClosed = true;
    EXPECT_EQ(GetParam().call(driver), GetParam().refused) << GetParam().name;
    EXPECT_TRUE(host.messages.empty()) << GetParam().name;
    EXPECT_TRUE(host.boxes.empty());
}

// These stand at namespace scope because the lambdas in the table below have no captures and could
// not reach a test's locals.
AddressRecord request{CodeAddress(0), 0, 4};
std::uint8_t buffer[4];

// Memory and register exports refuse with kRefused, the others with 0. The last lambda turns the
// name into the test's suffix, so names must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Exports, ClosedSessionTest,
    ::testing::Values(
        GuardedCall{"AG_MemAcc", [](Driver& d) { return d.AG_MemAcc(kMemRead, buffer, &request, 4); }, kRefused},
        GuardedCall{"AG_MemAtt", [](Driver& d) { return d.AG_MemAtt(kMemAttMap, 0, &request); }, kRefused},
        GuardedCall{"AG_RegAcc", [](Driver& d) { return d.AG_RegAcc(kRegRead, kRegisterR0, buffer); }, kRefused},
        GuardedCall{"AG_AllReg", [](Driver& d) { return d.AG_AllReg(kRegRead, nullptr); }, kRefused},
        GuardedCall{"AG_GoStep", [](Driver& d) { return d.AG_GoStep(kGoStepGo, 0, nullptr); }, 0},
        GuardedCall{"AG_HistFunc", [](Driver& d) { return d.AG_HistFunc(kHistCount, 0, 0); }, 0},
        GuardedCall{"AG_Serial", [](Driver& d) { return d.AG_Serial(kSerialWrite, 1, 2, 3); }, 0},
        GuardedCall{"AG_BpInfo", [](Driver& d) { return d.AG_BpInfo(kBpInfoQuery, &request); }, 0},
        GuardedCall{"AG_BreakFunc",
                    [](Driver& d) {
                        BreakpointRecord record{};
                        // This export answers with a pointer, so it is cast to an integer to fit
                        // the table; a null pointer then compares equal to 0.
                        return reinterpret_cast<std::uintptr_t>(d.AG_BreakFunc(kBreakFuncAccept, 0, &request, &record));
                    },
                    0}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(EntryFrameTest, WhileRunningMemoryAndRegisterExportsRefuseUnlessTheFeatureIsThere) {
    driver.flags.targetRunning = true;
    AddressRecord record{CodeAddress(0), 0, 4};
    std::uint8_t bytes[4];
    EXPECT_EQ(driver.AG_MemAcc(kMemRead, bytes, &record, 4), kRefused);
    EXPECT_EQ(driver.AG_MemAtt(kMemAttMap, 0, &record), kRefused);
    EXPECT_EQ(driver.AG_RegAcc(kRegRead, kRegisterR0, bytes), kRefused);
    EXPECT_EQ(driver.AG_AllReg(kRegRead, nullptr), kRefused);
    // Each assignment replaces the whole mask, so only one feature is present at a time. The
    // memory feature opens AG_MemAtt and leaves registers refused; the register feature does the
    // reverse, and AG_MemAtt refuses again.
    driver.featureBits = kFeatureMemoryWhileRunning;
    EXPECT_NE(driver.AG_MemAtt(kMemAttMap, 0, &record), kRefused);
    EXPECT_EQ(driver.AG_RegAcc(kRegRead, kRegisterR0, bytes), kRefused);
    driver.featureBits = kFeatureRegistersWhileRunning;
    EXPECT_NE(driver.AG_RegAcc(kRegRead, kRegisterR0, bytes), kRefused);
    EXPECT_EQ(driver.AG_MemAtt(kMemAttMap, 0, &record), kRefused);
}

TEST_F(EntryFrameTest, DllUv3CapAnswersZeroForCodesItDoesNotServe) {
    OptionsRecord record{};
    EXPECT_EQ(driver.DllUv3Cap(0, &record), 0u);
    EXPECT_EQ(driver.DllUv3Cap(99, &record), 0u);
}

}  // namespace
}  // namespace zelkar
