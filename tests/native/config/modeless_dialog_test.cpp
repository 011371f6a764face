// The extension menu's modeless dialog: toggled open and shut, centred the
// first time and reopened where it was, closed by its close box or at
// session end, and the IDE's active-dialog cell kept current.
#include "tests/native/support/driver_fixture.h"

namespace zelkar {
namespace {

// Works the dialog through its menu entry and watches the record shared with the driver: the
// window handle, the saved rectangle and the first word.
class ModelessDialogTest : public testing::DriverFixture {
protected:
    ModelessDialogTest() { host.HandOverCells(); }
    void Pick() { host.PickMenuEntry(1); }
    ExtensionDialog& Record() { return *host.extensionMenuEntries()[1].dialog; }
    // Goes through the handle now in the record, so it must be called again after a close and
    // reopen; a pointer kept from before would be to the old window.
    FakeDialogWindow* Window() { return platform.fakeDialogs().Find(Record().window); }
    static WindowRect Centred() {
        // Half the spare space goes on the left and half on top; integer division drops an odd
        // pixel.
        const int left = (FakeDialogs::kScreenWidth - FakeDialogs::kWindowWidth) / 2;
        const int top = (FakeDialogs::kScreenHeight - FakeDialogs::kWindowHeight) / 2;
        return {left, top, left + FakeDialogs::kWindowWidth, top + FakeDialogs::kWindowHeight};
    }
};

TEST_F(ModelessDialogTest, TheRecordStartsClosedWithNoSavedPlace) {
    EXPECT_EQ(Record().window, 0u);
    // -1 marks a rectangle never saved, with which the first opening centres the window.
    EXPECT_EQ(Record().left, -1);
    EXPECT_EQ(Record().bottom, -1);
    EXPECT_NE(Record().update, nullptr);
    EXPECT_NE(Record().close, nullptr);
}

TEST_F(ModelessDialogTest, OpenCentredCloseThenReopenWhereItWas) {
    Pick();
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(Window()->TemplateId(), 5001);
    EXPECT_EQ(Window()->Rect(), Centred());
    EXPECT_EQ(driver.activeTestDialog != nullptr, true);

    Window()->MoveTo({10, 20, 290, 180});
    // A nonzero mark, to show that closing through the menu sets the first word back to 0.
    Record().first = 7;
    Pick();  // again: closes it
    EXPECT_EQ(Record().window, 0u);
    EXPECT_EQ(Record().first, 0u);
    EXPECT_EQ(driver.activeTestDialog, nullptr);
    EXPECT_EQ((WindowRect{Record().left, Record().top, Record().right, Record().bottom}),
              (WindowRect{10, 20, 290, 180}));

    Pick();  // a third time: where it was
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(Window()->Rect(), (WindowRect{10, 20, 290, 180}));
}

TEST_F(ModelessDialogTest, TheCloseBoxSavesThePlaceAndLeavesTheFirstWord) {
    Pick();
    Window()->MoveTo({100, 50, 380, 210});
    Record().first = 7;
    // Unlike a second pick, the close box leaves the first word at 7, but it too saves the
    // rectangle and zeroes the handle.
    Window()->CloseBox();
    EXPECT_EQ(Record().window, 0u);
    EXPECT_EQ(Record().first, 7u);
    EXPECT_EQ(Record().left, 100);
    EXPECT_EQ(driver.activeTestDialog, nullptr) << "nothing points at the deleted dialog";
    Pick();
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(Window()->Rect(), (WindowRect{100, 50, 380, 210}));
}

TEST_F(ModelessDialogTest, SessionEndClosesAnOpenDialog) {
    Pick();
    Record().first = 3;
    // Ending the session closes the dialog as a second pick would, first word zeroed included.
    host.EndSession();
    EXPECT_EQ(Record().window, 0u);
    EXPECT_EQ(Record().first, 0u);
    EXPECT_EQ(driver.activeTestDialog, nullptr);
}

TEST_F(ModelessDialogTest, ActivationIsToldToTheIde) {
    Pick();
    const WindowHandle window = Record().window;
    // A nonzero state puts the window's handle in the IDE's cell and 0 clears it; 1 and 2 both
    // count as active.
    Window()->Activate(1);
    EXPECT_EQ(host.activeDialogCell, window);
    Window()->Activate(0);
    EXPECT_EQ(host.activeDialogCell, 0u);
    Window()->Activate(2);  // by a click
    EXPECT_EQ(host.activeDialogCell, window);
}

TEST_F(ModelessDialogTest, AWindowThatCannotBeMadeLeavesTheRowFree) {
    // After a refused window the handle must stay 0 and no dialog may be left behind, or the next
    // pick would take the row for open and close it instead of trying again.
    platform.fakeDialogs().refuseModeless = true;
    Pick();
    EXPECT_EQ(Record().window, 0u);
    EXPECT_EQ(driver.activeTestDialog, nullptr);
    platform.fakeDialogs().refuseModeless = false;
    Pick();
    EXPECT_NE(Record().window, 0u);
}

TEST_F(ModelessDialogTest, RefreshCallsTheUpdateFunctionHarmlessly) {
    Pick();
    // The cell holds the function's bare address, so the cast has to name the same calling
    // convention as the function itself.
    auto update = reinterpret_cast<void(ZK_CDECL*)()>(host.updateFunctionCell);
    ASSERT_NE(update, nullptr);
    update();
    EXPECT_NE(Window(), nullptr);
}

}  // namespace
}  // namespace zelkar
