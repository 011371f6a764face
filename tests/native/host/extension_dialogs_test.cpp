// Walking the extension menu: session end closes open dialogs, the host's
// refresh updates every dialog record.
#include <gtest/gtest.h>

#include <vector>

#include "driver/host/extension_menu.h"

namespace zelkar {
namespace {

// These stand at namespace scope because the callbacks are plain functions without state of their
// own. SetUp has to empty both, or one test's calls would count in the next.
std::vector<ExtensionDialog*> closed;
int updates = 0;
void ZK_CDECL RecordClose(ExtensionDialog* record) { closed.push_back(record); }
void ZK_CDECL CountUpdate() { ++updates; }

class ExtensionDialogWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        closed.clear();
        updates = 0;
        open.window = 0x55;
        open.close = RecordClose;
        open.update = CountUpdate;
        shut.window = 0;
        shut.close = RecordClose;
        shut.update = CountUpdate;
        // Its update pointer stays null from the braces in the member declaration, so the walk has
        // to check it before calling.
        noUpdate.window = 0x66;
        noUpdate.close = RecordClose;
        table[0] = {1, "no dialog", nullptr, 0, 0, nullptr};
        table[1] = {1, "closed", nullptr, 0, 0, &shut};
        table[2] = {1, "open", nullptr, 0, 0, &open};
        table[3] = {1, "open, no update", nullptr, 0, 0, &noUpdate};
        // Kind -1 ends the table. The row after it points to an open dialog with both callbacks
        // set, so a walk that runs on shows up in closed or in updates.
        table[4] = {-1, nullptr, nullptr, 0, 0, nullptr};
        table[5] = {1, "past the end", nullptr, 0, 0, &beyond};
        beyond.window = 0x77;
        beyond.close = RecordClose;
        beyond.update = CountUpdate;
    }
    ExtensionDialog open{}, shut{}, noUpdate{}, beyond{};
    ExtensionMenuEntry table[6]{};
};

// A window of 0 means not open, so shut is passed over. The comparison also fixes the order of the
// calls to that of the table.
TEST_F(ExtensionDialogWalkTest, CloseCallsOnlyOpenDialogsUpToTheEnd) {
    CloseExtensionDialogs(table);
    EXPECT_EQ(closed, (std::vector<ExtensionDialog*>{&open, &noUpdate}));
}

// Unlike closing, updating does not look at the window: shut counts although its window is 0.
TEST_F(ExtensionDialogWalkTest, UpdateCallsEveryPresentUpdateFunction) {
    UpdateExtensionDialogs(table);
    EXPECT_EQ(updates, 2);  // the closed and the open record; not the one past the end
}

TEST(ExtensionMenuTable, ClosingTheDriversOwnTableWithNothingOpenCallsNothing) {
    ExtensionMenu menu;
    closed.clear();
    // Set so that a wrong call would be recorded.
    menu.testDialogState.close = RecordClose;
    CloseExtensionDialogs(menu.entries);
    EXPECT_TRUE(closed.empty());
}

}  // namespace
}  // namespace zelkar
