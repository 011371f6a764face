// The shipped native library: its exports reach the one driver instance and
// its windows reach the host program through the registered hooks.
#include <gtest/gtest.h>
#include <zelkar/zelkar_native.h>

#include "tests/common/fake_host.h"
#include "ideside/library_calls.h"

namespace zelkar {
namespace {

class LibraryExportsTest : public ::testing::Test {
protected:
    LibraryExportsTest() : host(calls) { zelkar_set_window_hooks(&host.WindowHooks()); }
    ~LibraryExportsTest() override { zelkar_set_window_hooks(nullptr); }

    ide::LibraryCalls calls;
    host::FakeHost host;
};

TEST_F(LibraryExportsTest, ASessionEndWritesTheOptionsBackAndTellsTheHostWindow) {
    host.HandOverCells();
    EXPECT_EQ(host.HandOverOptions("-S2 -B9600 -O1024"), kFamily8051);
    calls.AG_Init(kInitStartSession, nullptr);
    EXPECT_EQ(calls.AG_Init(kInitEndSession, nullptr), 0u);
    EXPECT_EQ(host.OptionString(), "-S2 -B9600 -O1024");
    EXPECT_EQ(host.SessionEndMessages(), 1);
    EXPECT_EQ(calls.AG_MemAcc(kMemRead, nullptr, nullptr, 0), kRefused) << "refused after the end";
}

TEST_F(LibraryExportsTest, SerialDataReachesTheHostThroughTheSendHook) {
    host.HandOverCells();
    calls.AG_Init(kInitStartSession, nullptr);
    calls.AG_Serial(kSerialWrite, 7, 8, 9);
    ASSERT_EQ(host.serialRecords.size(), 1u);
    EXPECT_EQ(host.serialRecords[0].word4, 9u);
}

// Linux has no windows: the settings dialogs cannot be made, so the IDE's
// string stays as it was and the menu rows do nothing harmful.
TEST_F(LibraryExportsTest, DialogsCannotBeShownHere) {
    host.HandOverCells();
    char projectString[64] = "-S2 -B9600 -O0";
    OptionsRecord record{};
    record.optionString = projectString;
    EXPECT_EQ(calls.DllUv3Cap(kCapFlashSetup, &record), 0u);
    EXPECT_EQ(calls.DllUv3Cap(kCapTargetSettings, &record), 0u);
    EXPECT_STREQ(projectString, "-S2 -B9600 -O0");
    EXPECT_TRUE(host.boxes.empty()) << "no warning without an accepted dialog";
    EXPECT_EQ(calls.DllUv3Cap(kCapFamily, &record), kFamily8051);
    host.PickMenuEntry(0);
    host.PickMenuEntry(1);
    EXPECT_EQ(host.extensionMenuEntries()[1].dialog->window, 0u) << "the row can be picked again";
    EXPECT_TRUE(host.boxes.empty());
}

TEST(LibraryWithoutHooks, WindowMessagesAreDroppedWithoutBlocking) {
    zelkar_set_window_hooks(nullptr);
    AG_Init(kInitHostWindow, reinterpret_cast<void*>(0x1234));
    AG_Init(kInitStartSession, nullptr);
    EXPECT_EQ(AG_Init(kInitEndSession, nullptr), 0u);
    EXPECT_EQ(AG_Serial(kSerialWrite, 1, 2, 3), 0u);
}

}  // namespace
}  // namespace zelkar
