// The extension menu's "Target Settings": a change is kept only when the
// user confirms it; the project string is written only at session end.
#include "driver/config/dialog_ids.h"
#include "tests/native/support/driver_fixture.h"

namespace zelkar {
namespace {

// Plays a scripted user against the driver's first menu entry and checks which option values
// survive and what the host is asked. The constructor hands over the cells and an option string,
// so each test starts from port 2 at 9600 baud. User stores the script that the modal dialog runs,
// so it has to be set before Pick opens that dialog. Results are then read from driver.options,
// from the message boxes the host collected and from its option string.
class TargetSettingsMenuTest : public testing::DriverFixture {
protected:
    TargetSettingsMenuTest() {
        host.HandOverCells();
        host.HandOverOptions("-S2 -B9600 -O1792");
    }
    void Pick() { host.PickMenuEntry(0); }
    void User(std::function<void(FakeDialogWindow&)> script) { platform.fakeDialogs().onModal = std::move(script); }
    // An answer of 0 is also what a dialog that never opened gives.
    void ExpectTheDialogShownOnce() {
        // Equality with a one-element list fails on no dialog, on a second one and on a different
        // id.
        EXPECT_EQ(platform.fakeDialogs().Shown(), (std::vector<int>{IDD_TARGET_SETTINGS}));
    }
};

TEST_F(TargetSettingsMenuTest, TheMenuHasItsThreeRows) {
    const ExtensionMenuEntry* rows = host.extensionMenuEntries();
    EXPECT_EQ(rows[0].kind, kMenuEntryItem);
    EXPECT_STREQ(rows[0].label, "Target Settings");
    EXPECT_EQ(rows[0].dialog, nullptr);
    EXPECT_EQ(rows[1].kind, kMenuEntryItem);
    EXPECT_STREQ(rows[1].label, "Modeless Dialog");
    EXPECT_NE(rows[1].dialog, nullptr);
    EXPECT_EQ(rows[2].kind, kMenuEntryEnd);
}

TEST_F(TargetSettingsMenuTest, OkWithoutAChangeAsksNothing) {
    User([](FakeDialogWindow& w) { w.ClickButton(kIdOk); });
    Pick();
    ExpectTheDialogShownOnce();
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(driver.options.baudRate, 9600);
}

TEST_F(TargetSettingsMenuTest, AChangeIsAskedAboutOnceAndKeptOnOk) {
    User([](FakeDialogWindow& w) {
        w.SelectRow(IDC_BAUD, 16);
        w.ClickButton(kIdOk);
    });
    Pick();
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Configuration has been changed, take new values ?");
    EXPECT_EQ(host.boxes[0].caption, "Target Monitor Notification");
    EXPECT_EQ(host.boxes[0].style, 0x31u);
    // No answer was set for the box, so the fake host's default has to count as consent here.
    EXPECT_EQ(driver.options.baudRate, 115200);
    EXPECT_EQ(host.OptionString(), "-S2 -B9600 -O1792") << "the project hears of it at session end";
    host.EndSession();
    EXPECT_EQ(host.OptionString(), "-S2 -B115200 -O1792");
}

TEST_F(TargetSettingsMenuTest, CancelInTheQuestionRestoresTheOldValues) {
    host.AnswerBoxesWith(ZELKAR_ANSWER_CANCEL);
    User([](FakeDialogWindow& w) {
        w.SelectRow(IDC_BAUD, 16);
        w.ClickCheckBox(IDC_SPARE2);
        w.ClickButton(kIdOk);
    });
    Pick();
    EXPECT_EQ(host.boxes.size(), 1u);
    // Comparing the whole struct covers the clicked check box too, not only the baud rate.
    EXPECT_EQ(driver.options, (DriverOptions{2, 9600, 1792}));
}

TEST_F(TargetSettingsMenuTest, CancelInTheDialogRestoresWithoutAsking) {
    User([](FakeDialogWindow& w) {
        w.SelectRow(IDC_PORT, 0);
        w.ClickButton(kIdCancel);
    });
    Pick();
    ExpectTheDialogShownOnce();
    // A dialog without changes asks nothing either, so the port picked in the script is what ties
    // the missing question to Cancel.
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(driver.options.comPort, 2);
}

}  // namespace
}  // namespace zelkar
