// The driver's dialogs in real windows under Wine: a 32-bit host loads the
// driver, asks for the Flash Download Setup and Target Settings dialogs
// through DllUv3Cap and picks the extension menu's rows, while a user thread
// finds each dialog, clicks, picks rows, types and presses OK or Cancel,
// and a box answerer answers the message boxes. A picture of each dialog is
// saved into the screenshot folder.
//   dialogs_test SCREENSHOTS            the shipped ZELKAR.dll
//   dialogs_test SCREENSHOTS probe      the test twin: the probe buttons and
//                                       the five link tests on its probe
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/config/dialog_ids.h"
#include "ideside/dll_calls.h"
#include "tests/common/fake_host.h"
#include "tests/win32/support/box_answerer.h"
#include "tests/win32/support/check.h"
#include "tests/win32/support/dialog_user.h"
#include "tests/win32/support/host_window.h"

namespace {

using namespace zelkar;
using namespace zelkar::wintest;

// Two cases compare the log with this text, trailing \r\n included: the settings case expects it
// alone, and ProbeBench expects it as the start of a longer log.
const char kWelcome[] = "欢迎使用 TM4820 仿真器\r\n";

// Runs each dialog case against one driver, one fake host and one box answerer. A modal dialog
// keeps the calling thread inside the driver until it closes, so the user's part runs on a second
// thread, and the results are checked after both have finished. The answerer's list of boxes and
// its chosen answer outlive a case, so a case that counts boxes clears the list first.
class DialogsTest {
public:
    // The initialisers run in the order the members are declared: window_ is built from host_, so
    // host_ has to stay declared before it. The answerer is given the captions of the two message
    // boxes the cases expect.
    DialogsTest(ide::DllCalls& driver, const std::string& screenshots)
        : driver_(driver),
          host_(driver),
          window_(host_),
          screenshots_(screenshots),
          answerer_({"Flash Download Warning", "Target Monitor Notification"}) {
        // The host gets its window handle before the cells are handed over.
        host_.hostWindow = reinterpret_cast<std::uintptr_t>(window_.Handle());
        host_.HandOverCells();
    }

    // --- DllUv3Cap 110: Flash Download Setup ----------------------------------
    void FlashSetupAllClearedWarnsOnce() {
        // Drops the boxes seen in earlier cases, so that the count of one below is about this call
        // alone.
        answerer_.Forget();
        // 1792 is 0x700, which has three bits set, and the three download boxes start ticked.
        // Clearing all of them leaves 0, hence -O0 in the string checked afterwards.
        const std::uint32_t result = Cap(110, "-S1 -B115200 -O1792", [&] {
            HWND dialog = WaitForDialog("Flash Download Setup");
            if (!Check(dialog != nullptr, "Flash Download Setup shown")) return;
            for (int id : {IDC_ERASE_FLASH, IDC_PROGRAM_FLASH, IDC_VERIFY_FLASH}) {
                Check(Checked(dialog, id), "box " + std::to_string(id) + " shows its bit");
            }
            Check(SaveScreenshot(dialog, Picture("flash_download_setup")), "screenshot of Flash Download Setup");
            for (int id : {IDC_ERASE_FLASH, IDC_PROGRAM_FLASH, IDC_VERIFY_FLASH}) Click(dialog, id);
            Check(!Checked(dialog, IDC_VERIFY_FLASH), "a click clears the box");
            Finish(dialog, IDOK);
        });
        CheckEqual(result, 1, "code 110 with OK answers 1");
        CheckText(buffer_, "-S1 -B115200 -O0", "option string with every download step off");
        Sleep(300);  // the warning may still be on its way out
        const std::vector<SeenBox> boxes = answerer_.Seen();
        // The boxes are indexed only when exactly one was seen; with an empty list boxes[0] would
        // be out of bounds.
        if (CheckEqual(static_cast<std::uint32_t>(boxes.size()), 1, "the warning appears once")) {
            CheckText(boxes[0].caption, "Flash Download Warning", "warning caption");
            CheckText(boxes[0].text, "Nothing to do. All Download Functions are now disabled.", "warning text");
        }
    }

    // A box is clicked before Cancel, so there is an edit to discard. The buffer must then still
    // hold the string that Cap copied in.
    void FlashSetupCancelKeepsTheString() {
        answerer_.Forget();
        const std::uint32_t result = Cap(110, "-S1 -B115200 -O1792", [&] {
            HWND dialog = WaitForDialog("Flash Download Setup");
            if (!Check(dialog != nullptr, "Flash Download Setup shown again")) return;
            Click(dialog, IDC_PROGRAM_FLASH);
            Finish(dialog, IDCANCEL);
        });
        CheckEqual(result, 0, "code 110 with Cancel answers 0");
        CheckText(buffer_, "-S1 -B115200 -O1792", "Cancel leaves the string");
        CheckEqual(static_cast<std::uint32_t>(answerer_.Seen().size()), 0, "no warning after Cancel");
    }

    // --- DllUv3Cap 1: Target Settings -------------------------------------------
    void TargetSettingsKeepsValuesWithoutARow() {
        // Port 9 is beyond the four port rows and 1234 is no listed baud rate. OK must therefore
        // write the old values back instead of taking them from a row.
        const std::uint32_t result = Cap(1, "-S9 -B1234 -O1792", [&] {
            HWND dialog = WaitForDialog("Target Settings");
            if (!Check(dialog != nullptr, "Target Settings shown")) return;
            CheckEqual(static_cast<std::uint32_t>(RowCount(dialog, IDC_PORT)), 4, "four port rows");
            CheckText(RowText(dialog, IDC_PORT, 3), "Com 4", "last port row");
            CheckEqual(static_cast<std::uint32_t>(RowCount(dialog, IDC_BAUD)), 17, "17 baud rows");
            CheckText(RowText(dialog, IDC_BAUD, 6), "10473", "baud row 6");
            // No selection is -1; the comparison is on unsigned values, so both sides are cast and
            // become 0xFFFFFFFF.
            CheckEqual(static_cast<std::uint32_t>(Selection(dialog, IDC_PORT)), static_cast<std::uint32_t>(-1),
                       "port 9 selects no row");
            CheckEqual(static_cast<std::uint32_t>(Selection(dialog, IDC_BAUD)), static_cast<std::uint32_t>(-1),
                       "1234 baud selects no row");
            CheckText(Text(dialog, IDC_VENDOR_ID), "0f60", "vendor id box");
            CheckText(Text(dialog, IDC_PRODUCT_ID), "0001", "product id box");
            CheckText(Text(dialog, IDC_VERSION), "0100", "version box");
            CheckText(Text(dialog, IDC_LOG), kWelcome, "the welcome line, in Chinese, in the log");
            Finish(dialog, IDOK);
        });
        CheckEqual(result, 1, "code 1 with OK answers 1");
        CheckText(buffer_, "-S9 -B1234 -O1792", "unmatched values written back as they were");
    }

    void TargetSettingsEditsTheOptions() {
        // Rows count from 0 and ports from 1, so port row 2 gives -S3. Baud row 16 is 115200, the
        // last of the 17, and row 15 gives 57600. The two spare boxes add 1 and 4 to the options:
        // 1792 + 5 = 1797.
        const std::uint32_t result = Cap(1, "-S1 -B115200 -O1792", [&] {
            HWND dialog = WaitForDialog("Target Settings");
            if (!Check(dialog != nullptr, "Target Settings shown again")) return;
            CheckEqual(static_cast<std::uint32_t>(Selection(dialog, IDC_PORT)), 0, "Com 1 selected");
            CheckEqual(static_cast<std::uint32_t>(Selection(dialog, IDC_BAUD)), 16, "115200 selected");
            PickRow(dialog, IDC_PORT, 2);
            PickRow(dialog, IDC_BAUD, 15);
            Click(dialog, IDC_SPARE0);
            Click(dialog, IDC_SPARE2);
            Finish(dialog, IDOK);
        });
        CheckEqual(result, 1, "edited and accepted");
        CheckText(buffer_, "-S3 -B57600 -O1797", "port, baud and spare bits edited");
    }

    // --- The extension menu -------------------------------------------------------
    void MenuTargetSettingsAsksAboutAChange() {
        // Both passes make the same edit and close the dialog with OK; only the answer to the
        // message box that follows differs. The options are handed over again in each pass, so the
        // second does not start from the first one's result.
        for (const int answer : {IDCANCEL, IDOK}) {
            host_.HandOverOptions("-S2 -B9600 -O1792");
            answerer_.Forget();
            answerer_.AnswerWith(answer);
            RunWithUser([&] { host_.PickMenuEntry(0); },
                        [&] {
                            HWND dialog = WaitForDialog("Target Settings");
                            if (!Check(dialog != nullptr, "Target Settings from the menu")) return;
                            PickRow(dialog, IDC_BAUD, 16);
                            Finish(dialog, IDOK);
                        });
            Sleep(300);
            const std::vector<SeenBox> boxes = answerer_.Seen();
            if (CheckEqual(static_cast<std::uint32_t>(boxes.size()), 1, "the question is asked once")) {
                CheckText(boxes[0].caption, "Target Monitor Notification", "question caption");
                CheckText(boxes[0].text, "Configuration has been changed, take new values ?", "question text");
            }
            // The menu path has no Cap buffer to look at, so the result is read from the host's
            // option string, after the session has ended.
            host_.EndSession();
            CheckText(host_.OptionString(), answer == IDOK ? "-S2 -B115200 -O1792" : "-S2 -B9600 -O1792",
                      answer == IDOK ? "OK keeps the new baud rate" : "Cancel restores the old baud rate");
        }
        // Later cases find the answerer on OK, whatever order the loop tries the answers in.
        answerer_.AnswerWith(IDOK);
    }

    // This dialog stays open after the menu pick returns, so no user thread is needed; the test
    // pumps the messages itself after each action. The record shows the state: window is 0 while
    // closed, left and top hold the saved place, and first tells a close from the menu or session
    // end (zeroed) from the close box (left alone).
    void ModelessDialog() {
        ExtensionDialog& record = *host_.extensionMenuEntries()[1].dialog;
        host_.PickMenuEntry(1);
        window_.Pump();
        HWND dialog = reinterpret_cast<HWND>(record.window);
        if (!Check(dialog != nullptr && IsWindowVisible(dialog), "Modeless Dialog open")) return;
        CheckText(WindowTextUtf8(dialog), "Modeless Dialog", "its caption");
        RECT area{}, rect{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
        GetWindowRect(dialog, &rect);
        // Compares the two centres. Halving whole numbers can lose half a pixel, so one pixel
        // either way is accepted: in a work area from 0 to 1024 the centre is 512, while a 301
        // pixel wide dialog at 361 to 662 gives 1023 / 2 = 511, so dx is -1.
        const int dx = (rect.left + rect.right) / 2 - (area.left + area.right) / 2;
        const int dy = (rect.top + rect.bottom) / 2 - (area.top + area.bottom) / 2;
        Check(dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1, "centred the first time");
        Sleep(200);
        window_.Pump();
        Check(SaveScreenshot(dialog, Picture("modeless_dialog")), "screenshot of the modeless dialog");

        SetActiveWindow(dialog);
        window_.Pump();
        CheckEqual(static_cast<std::uint32_t>(host_.activeDialogCell), static_cast<std::uint32_t>(record.window),
                   "active: its window in the IDE's cell");
        // SWP_NOSIZE and SWP_NOZORDER make the call ignore the zero size and the null window, so
        // it only moves the dialog.
        SetWindowPos(dialog, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        // A non-zero mark, without which the zeroing on close could not be seen.
        record.first = 7;
        host_.PickMenuEntry(1);  // again: closes it
        window_.Pump();
        CheckEqual(record.window, 0, "the second pick closes it");
        CheckEqual(record.first, 0, "closing from the menu zeroes the first word");
        // The local handle still names the old window, although record.window is already 0.
        Check(!IsWindow(dialog), "its window is gone");
        Check(record.left == 30 && record.top == 40, "its place is saved");

        host_.PickMenuEntry(1);  // a third time: where it was
        window_.Pump();
        // Reopening makes a new window, so the handle has to be read from the record again.
        dialog = reinterpret_cast<HWND>(record.window);
        GetWindowRect(dialog, &rect);
        Check(dialog != nullptr && rect.left == 30 && rect.top == 40, "reopened where it was closed");

        // A place other than 30, 40, so that the values saved by the first close cannot pass for
        // this one's.
        SetWindowPos(dialog, nullptr, 60, 70, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        record.first = 7;
        SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);  // its close box
        window_.Pump();
        CheckEqual(record.window, 0, "the close box closes it");
        CheckEqual(record.first, 7, "the close box leaves the first word");
        Check(record.left == 60 && record.top == 70, "the close box saves the place");

        host_.PickMenuEntry(1);
        window_.Pump();
        // Marks the first word again: session end has to zero it as a close from the menu does.
        record.first = 5;
        host_.EndSession();
        window_.Pump();
        CheckEqual(record.window, 0, "session end closes the open dialog");
        CheckEqual(record.first, 0, "and zeroes the first word");
    }

    // --- The probe buttons and link tests (test twin) ----------------------------
    void ProbeBench() {
        using Attach = std::uint32_t(__cdecl*)(std::uint32_t);
        // The function is looked up by name at run time, so the declared type, __cdecl included,
        // must match the export. The null test comes first in the condition and keeps a failed
        // lookup from being called.
        auto attach = reinterpret_cast<Attach>(driver_.Find("zelkar_twin_attach_probe"));
        if (!Check(attach != nullptr && attach(0x4820) == 0, "simulated probe attached")) return;
        // Written by the user thread and read here only after Cap has joined that thread, so it
        // needs no lock.
        std::string log;
        Cap(1, "-S1 -B115200 -O1792", [&] {
            HWND dialog = WaitForDialog("Target Settings");
            if (!Check(dialog != nullptr, "Target Settings shown")) return;
            Type(dialog, IDC_PRODUCT_ID, "4820");
            Type(dialog, IDC_VERSION, "2");
            Click(dialog, IDC_OPEN_PROBE);
            // Relies on the ids of the five link tests being consecutive, from the settings test
            // to the long read.
            for (int id = IDC_TEST_SETTINGS; id <= IDC_TEST_READ_LONG; ++id) Click(dialog, id);
            log = Text(dialog, IDC_LOG);
            Check(SaveScreenshot(dialog, Picture("target_settings")), "screenshot of Target Settings");
            Click(dialog, IDC_CLOSE_PROBE);
            // The log was copied before the click, so closing must append exactly this one line
            // and change nothing before it.
            CheckText(Text(dialog, IDC_LOG), log + "关闭hid设备\r\n", "close logs its line");
            Finish(dialog, IDCANCEL);
        });
        // The vendor id box is left as it was and is logged without its leading zero, 0f60 as f60.
        // The product id and version are the values typed above.
        const std::string opened = std::string(kWelcome) +
                                   "Vid: f60\n\r\nPid: 4820\n\r\nPvn: 2\n\r\n"
                                   "读访问打开设备成功！\r\n写访问打开设备成功！\r\n"
                                   "设置正确\r\n写短数据完毕\r\n写长数据完毕\r\n"
                                   "0 2 0 0 0 0 0 0 0 \r\n读短数据完毕\r\n";
        // With a log shorter than expected, substr returns what there is and the comparison fails
        // with that text.
        CheckText(log.substr(0, opened.size()), opened, "open, settings, writes and the short read in the log");
        // The long read: 16 lines of 16 groups, the empty line, the result.
        const std::string rest = log.size() > opened.size() ? log.substr(opened.size()) : std::string();
        // A start position beyond the end would make substr throw, so a short log gives an empty
        // rest and the checks below fail instead.
        std::istringstream lines(rest);
        std::string line;
        int full = 0;
        // getline removes the \n but keeps the \r, so an empty line has size 1 and ends the loop
        // before the result line.
        while (std::getline(lines, line) && line.size() > 1) {
            int groups = 0;
            // A space follows each group, so 16 spaces mean 16 groups. A line with any other
            // number adds nothing to full, and the total then misses 16.
            for (char c : line) groups += c == ' ';
            full += groups == 16;
        }
        CheckEqual(static_cast<std::uint32_t>(full), 16, "the long read's 16 dump lines");
        CheckContains(rest, "\r\n\r\n读长数据完毕\r\n", "an empty line, then the long read's result");
    }

private:
    // Starts the user before the call, because the call may not return until the user has closed
    // the dialog. The user therefore has to wait for the dialog to appear. Joining before the
    // return keeps the locals that both lambdas capture by reference alive long enough.
    template <typename Call, typename User>
    void RunWithUser(Call call, User user) {
        std::thread thread(user);
        call();
        thread.join();
    }

    // Passes buffer_ as the option string in both directions: the driver reads the project string
    // from it and leaves the edited one there for the caller to check. Both must fit its 64 bytes
    // with the terminating zero.
    std::uint32_t Cap(std::uint32_t code, const char* projectString, std::function<void()> user) {
        std::memset(buffer_, 0, sizeof buffer_);
        std::strcpy(buffer_, projectString);
        OptionsRecord record{};
        record.optionString = buffer_;
        // Neither 0 (Cancel) nor 1 (OK), the two answers the cases expect.
        std::uint32_t result = 0xFFFF;
        RunWithUser([&] { result = driver_.DllUv3Cap(code, &record); }, user);
        return result;
    }

    // Presses a button; a dialog that does not go is cancelled, so that the
    // host's thread never stays inside it.
    static void Finish(HWND dialog, int button) {
        Click(dialog, button);
        if (!WaitUntilGone(dialog)) {
            Check(false, "the dialog did not end");
            // Posted, not sent, so the user thread does not wait for a dialog that has stopped
            // responding.
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        }
    }

    std::string Picture(const char* name) const { return screenshots_ + "\\" + name + ".bmp"; }

    ide::DllCalls& driver_;
    host::FakeHost host_;
    HostWindow window_;
    std::string screenshots_;
    BoxAnswerer answerer_;
    char buffer_[64] = {};
};

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 2) {
        std::printf("usage: dialogs_test SCREENSHOTS [probe]\n");
        return 2;
    }
    const bool probe = argc > 2 && std::strcmp(argv[2], "probe") == 0;
    ide::DllCalls driver(probe ? "ZELKAR_TWIN.dll" : "ZELKAR.dll");
    // The failed check is already counted, so Summary reports it, and no case runs without a
    // driver.
    if (!Check(driver.Loaded(), "driver loaded: " + driver.Problem())) return Summary();
    DialogsTest test(driver, argv[1]);
    // The twin runs the probe case alone; the other cases run on the shipped driver, one after
    // another on the same host.
    if (probe) {
        test.ProbeBench();
    } else {
        test.FlashSetupAllClearedWarnsOnce();
        test.FlashSetupCancelKeepsTheString();
        test.TargetSettingsKeepsValuesWithoutARow();
        test.TargetSettingsEditsTheOptions();
        test.MenuTargetSettingsAsksAboutAChange();
        test.ModelessDialog();
    }
    return Summary();
}
