// Session end and reset as far as the frame reaches: the end message, the
// option string written back, the closing check of later calls.
#include "tests/native/support/driver_fixture.h"

namespace zelkar {
namespace {

class SessionItemsTest : public testing::DriverFixture {
protected:
    // Called by each test instead of from SetUp, because one test needs a driver that has neither
    // cells nor a session. The cells come first, so the host's window is known when the session
    // starts.
    void StartWithCells() {
        host.HandOverCells();
        driver.AG_Init(kInitStartSession, nullptr);
    }
};

TEST_F(SessionItemsTest, SessionEndPostsOneEndMessageToTheHostWindow) {
    StartWithCells();
    EXPECT_EQ(driver.AG_Init(kInitEndSession, nullptr), 0u);
    EXPECT_TRUE(driver.flags.sessionClosed);
    // Asserted so that back() below is not called on an empty list.
    ASSERT_EQ(host.SessionEndMessages(), 1);
    const host::WindowMessage& m = host.messages.back();
    EXPECT_EQ(m.window, host.kWindow);
    EXPECT_EQ(m.message, host.kMessage);
    EXPECT_EQ(m.lParam, 0);
}

TEST_F(SessionItemsTest, EveryLaterInitItemOtherThanAStartPostsAnother) {
    StartWithCells();
    driver.AG_Init(kInitEndSession, nullptr);
    driver.AG_Init(kInitFirstFeature + 2, nullptr);                            // a feature query
    driver.AG_Init(kInitHostMessage, reinterpret_cast<void*>(host.kMessage));  // a host value
    driver.AG_Init(kInitResetTarget, nullptr);                                 // a reset
    // One message comes from the end itself and one from each of the three items after it,
    // whatever they ask for.
    EXPECT_EQ(host.SessionEndMessages(), 4);
    EXPECT_TRUE(host.CommandLines().empty()) << "a reset after the end runs no command line";
    driver.AG_Init(kInitStartSession, nullptr);
    // The count stays at 4 because a start reopens the session instead of meeting the closing
    // check, and the flag is clear again afterwards.
    EXPECT_EQ(host.SessionEndMessages(), 4);
    EXPECT_FALSE(driver.flags.sessionClosed);
}

TEST_F(SessionItemsTest, SessionEndWritesTheOptionsBackIntoTheHostsBlock) {
    StartWithCells();
    host.HandOverOptions("-S2  -B9600 junk -O1024");
    driver.options.baudRate = 57600;  // changed during the session
    driver.AG_Init(kInitEndSession, nullptr);
    // The string is built anew from the options and not copied: the unknown word and the double
    // blank are gone, and the baud rate is the one set during the session.
    EXPECT_EQ(host.OptionString(), "-S2 -B57600 -O1024");
}

TEST_F(SessionItemsTest, SessionEndWithoutAnOptionsBlockWritesNothing) {
    StartWithCells();
    driver.AG_Init(kInitEndSession, nullptr);
    EXPECT_EQ(host.OptionString(), "");
    EXPECT_EQ(host.SessionEndMessages(), 1);
}

TEST_F(SessionItemsTest, TwoSessionEndsInARowAreHarmless) {
    StartWithCells();
    driver.AG_Init(kInitEndSession, nullptr);
    driver.AG_Init(kInitEndSession, nullptr);
    EXPECT_EQ(host.SessionEndMessages(), 2);
    // No mutex may stay open, however often the session is ended.
    EXPECT_EQ(platform.MutexesOpen(), 0);
}

TEST_F(SessionItemsTest, ResetRunsTheUnassembleCommandLine) {
    StartWithCells();
    EXPECT_EQ(driver.AG_Init(kInitResetTarget, nullptr), 0u);
    // The list holds exactly one line, so the session start in this fixture ran none and the reset
    // ran it once.
    EXPECT_EQ(host.CommandLines(), (std::vector<std::string>{"U $\n"}));
}

// HandOverCells is left out here, so the driver has neither a window to write to nor a callback to
// run a command line with.
TEST_F(SessionItemsTest, ResetBeforeAnyStartWithoutAWindowDoesNothing) {
    EXPECT_EQ(driver.AG_Init(kInitResetTarget, nullptr), 0u);
    EXPECT_TRUE(host.callbacks.empty());
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(SessionItemsTest, SessionEndClosesAnOpenExtensionDialog) {
    StartWithCells();
    // Static so that the lambda, which captures nothing, can store the record it was called with.
    static ExtensionDialog* closedRecord = nullptr;
    // Any window other than 0 marks the dialog as open; with 0 the close function would not be
    // called.
    driver.extensionMenu.testDialogState.window = 0x99;
    driver.extensionMenu.testDialogState.close = [](ExtensionDialog* record) { closedRecord = record; };
    driver.AG_Init(kInitEndSession, nullptr);
    EXPECT_EQ(closedRecord, &driver.extensionMenu.testDialogState);
}

}  // namespace
}  // namespace zelkar
