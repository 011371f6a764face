// DllUv3Cap: the capability answers, the Flash Download Setup dialog
// (kCapFlashSetup) and the Target Settings dialog (kCapTargetSettings), worked
// as a user would.
#include <cstring>

#include "driver/config/dialog_ids.h"
#include "platform/common/gbk_text.h"
#include "tests/native/support/driver_fixture.h"

namespace zelkar {
namespace {

// Plays the IDE asking for a capability and the user at the dialog. A test sets the script with
// User, calls Cap, then reads the answer, the option string left in buffer and the message boxes
// the host recorded.
class CapabilitiesTest : public testing::DriverFixture {
protected:
    CapabilitiesTest() { host.HandOverCells(); }

    // The project's option string as the IDE passes it: +20 of the record.
    std::uint32_t Cap(std::uint32_t code, const char* projectString) {
        // The driver writes an accepted dialog's options back through this same buffer, so tests
        // read it after the call. Clearing it first removes the text of an earlier call. The text
        // must fit in 64 bytes with its NUL, as strcpy does not check.
        std::memset(buffer, 0, sizeof buffer);
        std::strcpy(buffer, projectString);
        OptionsRecord record{};
        record.optionString = buffer;
        return driver.DllUv3Cap(code, &record);
    }
    // The script runs inside the later Cap call, while the modal dialog is up, and has to end it
    // with OK, Cancel or the close box. It may capture a test's locals by reference because Cap is
    // called in the same body.
    void User(std::function<void(FakeDialogWindow&)> script) { platform.fakeDialogs().onModal = std::move(script); }

    char buffer[64] = {};
};

TEST_F(CapabilitiesTest, AnswersWithoutADialog) {
    struct Case {
        std::uint32_t code;
        std::uint32_t answer;
    };
    // The two known codes give their fixed answers; the others tried give 0. None of them may open
    // a dialog or a message box.
    for (const Case c :
         {Case{kCapFamily, kFamily8051}, Case{kCapSupported, 1}, Case{0, 0}, Case{3, 0}, Case{99, 0}, Case{111, 0}}) {
        EXPECT_EQ(Cap(c.code, "-S1"), c.answer) << c.code;
    }
    EXPECT_TRUE(platform.fakeDialogs().Shown().empty());
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(CapabilitiesTest, FlashDialogShowsTheProjectsBitsNotTheOnesInMemory) {
    driver.options.optionBits = 0;
    // Each flag starts at the opposite of what is expected, so a script that never ran fails the
    // test.
    bool erase = false, program = true, verify = false;
    User([&](FakeDialogWindow& w) {
        erase = w.Checked(IDC_ERASE_FLASH);
        program = w.Checked(IDC_PROGRAM_FLASH);
        verify = w.Checked(IDC_VERIFY_FLASH);
        w.ClickButton(kIdOk);
    });
    // 1280 is 0x500, the erase and verify bits without program's 0x200. The options in memory were
    // set to 0 above, so the checked boxes can only come from the string.
    EXPECT_EQ(Cap(kCapFlashSetup, "-S1 -B115200 -O1280"), 1u);  // erase and verify
    EXPECT_TRUE(erase);
    EXPECT_FALSE(program);
    EXPECT_TRUE(verify);
    EXPECT_STREQ(buffer, "-S1 -B115200 -O1280");
}

TEST_F(CapabilitiesTest, AllFlashBoxesClearedWarnsOnceAndWritesTheString) {
    User([](FakeDialogWindow& w) {
        for (int id : {IDC_ERASE_FLASH, IDC_PROGRAM_FLASH, IDC_VERIFY_FLASH}) w.ClickCheckBox(id);
        w.ClickButton(kIdOk);
    });
    // 1792 is 0x700, all three boxes checked. One click on each clears them, which leaves -O0 and
    // brings up the warning, yet the dialog still counts as accepted.
    EXPECT_EQ(Cap(kCapFlashSetup, "-S1 -B115200 -O1792"), 1u);
    EXPECT_STREQ(buffer, "-S1 -B115200 -O0");
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Nothing to do. All Download Functions are now disabled.");
    EXPECT_EQ(host.boxes[0].caption, "Flash Download Warning");
    EXPECT_EQ(host.boxes[0].style, 0x30u);
    EXPECT_EQ(host.boxes[0].owner, host.kWindow);
}

TEST_F(CapabilitiesTest, OneFlashBoxLeftCheckedNeedsNoWarning) {
    User([](FakeDialogWindow& w) {
        w.ClickCheckBox(IDC_ERASE_FLASH);
        w.ClickCheckBox(IDC_VERIFY_FLASH);
        w.ClickButton(kIdOk);
    });
    // An empty string parses to the defaults, port 1, 115200 baud and 0x700. Clearing erase and
    // verify takes 0x500 away, and 0x200 is written as 512.
    EXPECT_EQ(Cap(kCapFlashSetup, ""), 1u);
    EXPECT_STREQ(buffer, "-S1 -B115200 -O512");
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(CapabilitiesTest, CancelKeepsTheStringButTheClickStaysInMemory) {
    User([](FakeDialogWindow& w) {
        w.ClickCheckBox(IDC_PROGRAM_FLASH);
        w.ClickButton(kIdCancel);
    });
    EXPECT_EQ(Cap(kCapFlashSetup, "-S1 -B115200 -O1792"), 0u);
    EXPECT_STREQ(buffer, "-S1 -B115200 -O1792");
    // The click took program's 0x200 out of 0x700 at once. Cancel skips writing the string but
    // does not put the bit back.
    EXPECT_EQ(driver.options.optionBits, 0x500);
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(CapabilitiesTest, ClosingTheWindowIsCancel) {
    User([](FakeDialogWindow& w) {
        w.ClickCheckBox(IDC_ERASE_FLASH);
        w.CloseBox();
    });
    EXPECT_EQ(Cap(kCapFlashSetup, "-O1792"), 0u);
    EXPECT_EQ(platform.fakeDialogs().Shown(), (std::vector<int>{IDD_FLASH_DOWNLOAD}));
    EXPECT_STREQ(buffer, "-O1792");
}

// With -O0 there is nothing to download, so a warning given without regard to the dialog's result
// would show up here.
TEST_F(CapabilitiesTest, NoDialogCanBeMadeAnswersZeroAndChangesNothing) {
    // The fake without a user script behaves as a platform without windows.
    EXPECT_EQ(Cap(kCapFlashSetup, "-O0"), 0u);
    EXPECT_EQ(Cap(kCapTargetSettings, "-S2"), 0u);
    EXPECT_STREQ(buffer, "-S2");
    EXPECT_TRUE(platform.fakeDialogs().Shown().empty());
    EXPECT_TRUE(host.boxes.empty()) << "no warning without an accepted dialog";
}

TEST_F(CapabilitiesTest, TargetSettingsWithUnmatchedValuesSelectsNoRowAndKeepsThem) {
    int port = 0, baud = 0;
    User([&](FakeDialogWindow& w) {
        port = w.Control(IDC_PORT).selection;
        baud = w.Control(IDC_BAUD).selection;
        w.ClickButton(kIdOk);
    });
    // Neither port 9 nor 1234 baud has a row, so both combos open at -1. OK must then write the
    // parsed numbers back and not derive new ones from the row index.
    EXPECT_EQ(Cap(kCapTargetSettings, "-S9 -B1234 -O1792"), 1u);
    EXPECT_EQ(port, -1);
    EXPECT_EQ(baud, -1);
    EXPECT_STREQ(buffer, "-S9 -B1234 -O1792");
}

TEST_F(CapabilitiesTest, TargetSettingsRowsBoxesAndIdsAsOpened) {
    User([](FakeDialogWindow& w) {
        const FakeControl& ports = w.Control(IDC_PORT);
        EXPECT_EQ(ports.rows, (std::vector<std::string>{"Com 1", "Com 2", "Com 3", "Com 4"}));
        // Rows count from 0, so -S3 selects row 2, "Com 3".
        EXPECT_EQ(ports.selection, 2);
        const FakeControl& bauds = w.Control(IDC_BAUD);
        ASSERT_EQ(bauds.rows.size(), 17u);
        EXPECT_EQ(bauds.rows[6], "10473");
        EXPECT_EQ(bauds.rows[10], "16457");
        EXPECT_EQ(bauds.rows[bauds.selection], "9600");
        // -O5 is binary 101: bits 0 and 2 are set, so the first and third spare boxes are checked
        // and the second is not.
        EXPECT_TRUE(w.Checked(IDC_SPARE0));
        EXPECT_FALSE(w.Checked(IDC_SPARE1));
        EXPECT_TRUE(w.Checked(IDC_SPARE2));
        EXPECT_EQ(w.Text(IDC_VENDOR_ID), "0f60");
        EXPECT_EQ(w.Text(IDC_PRODUCT_ID), "0001");
        EXPECT_EQ(w.Text(IDC_VERSION), "0100");
        // The log control holds GBK bytes, so they are converted before being compared with this
        // file's UTF-8 literal.
        EXPECT_EQ(GbkToUtf8(w.Text(IDC_LOG)), "欢迎使用 TM4820 仿真器\r\n");
        w.ClickButton(kIdCancel);
    });
    EXPECT_EQ(Cap(kCapTargetSettings, "-S3 -B9600 -O5"), 0u);
    EXPECT_EQ(platform.fakeDialogs().Shown(), (std::vector<int>{IDD_TARGET_SETTINGS})) << "the checks above ran";
}

TEST_F(CapabilitiesTest, TargetSettingsEditsEveryOption) {
    User([](FakeDialogWindow& w) {
        w.SelectRow(IDC_PORT, 3);
        w.SelectRow(IDC_BAUD, 0);
        w.ClickCheckBox(IDC_SPARE1);
        w.ClickCheckBox(IDC_SPARE0);
        w.ClickButton(kIdOk);
    });
    // Row 3 is port 4 and row 0 is 300 baud. 1793 is 0x701; the clicks set spare bit 1 and clear
    // bit 0, so 1793 + 2 - 1 = 1794.
    EXPECT_EQ(Cap(kCapTargetSettings, "-S1 -B115200 -O1793"), 1u);
    EXPECT_STREQ(buffer, "-S4 -B300 -O1794");
}

TEST_F(CapabilitiesTest, AComboReportingNoSelectionChangesNothing) {
    User([](FakeDialogWindow& w) {
        w.SelectRow(IDC_PORT, -1);
        w.SelectRow(IDC_BAUD, -1);
        w.ClickButton(kIdOk);
    });
    // The string names no -O, so the default 0x700 applies and OK writes it out as 1792, while
    // port and baud stay as parsed.
    EXPECT_EQ(Cap(kCapTargetSettings, "-S2 -B600"), 1u);
    EXPECT_STREQ(buffer, "-S2 -B600 -O1792");
}

}  // namespace
}  // namespace zelkar
