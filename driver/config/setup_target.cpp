/*
 * Runs the Target Settings dialog directly on the driver's options and probe link. OnInitDialog
 * fills the controls from the options; after that OnCommand receives each combo change and button
 * click and either changes an option at once or works the probe. Outcomes are added as lines to
 * the log box. Nothing here restores the options on Cancel, so a caller that wants the old ones
 * back must keep a copy, as OnTargetSettingsMenu does.
 */
#include "driver/config/setup_target.h"

#include <cstdio>

#include "driver/config/dialog_ids.h"
#include "driver/config/dialog_texts.h"
#include "driver/config/hex_dump.h"
#include "driver/config/probe_test_bench.h"
#include "driver/host/driver.h"

namespace zelkar {

namespace {
struct BitBox {
    int id;
    std::int32_t bit;
};
constexpr BitBox kSpareBoxes[] = {{IDC_SPARE0, OPT_SPARE0}, {IDC_SPARE1, OPT_SPARE1}, {IDC_SPARE2, OPT_SPARE2}};
constexpr int kStepStatusShown = 9;
}  // namespace

CSetupT::CSetupT(Driver& driver) : CDialog(driver.platform().dialogs(), IDD_TARGET_SETTINGS), driver_(driver) {}

bool CSetupT::OnInitDialog() {
    CDialog::OnInitDialog();
    DialogSystem& dialogs = Dialogs();
    const DriverOptions& options = driver_.options;
    // Rows are added in port order, so a row is the port number less one: Com 3 is row 2, and
    // OnCommand adds the one back.
    for (int port = 1; port <= kPortCount; ++port) {
        dialogs.AddComboRow(Window(), IDC_PORT, "Com " + std::to_string(port));
    }
    // A value outside the rows leaves no row selected.
    dialogs.SelectComboRow(Window(), IDC_PORT, options.comPort - 1);
    // The rows follow the order of kBaudRates, so one index serves both. The search below stops at
    // kBaudRateCount for a rate that is not in the table.
    int baudRow = 0;
    for (const std::int32_t rate : kBaudRates) dialogs.AddComboRow(Window(), IDC_BAUD, std::to_string(rate));
    while (baudRow < kBaudRateCount && kBaudRates[baudRow] != options.baudRate) ++baudRow;
    dialogs.SelectComboRow(Window(), IDC_BAUD, baudRow);  // 17: no row
    for (const BitBox& box : kSpareBoxes) CheckDlgButton(box.id, (options.optionBits & box.bit) != 0);
    // These three texts are fixed starting values, not the ids in the link, and take effect only
    // when the open button is pressed.
    SetDlgItemText(IDC_VENDOR_ID, "0f60");
    SetDlgItemText(IDC_PRODUCT_ID, "0001");
    SetDlgItemText(IDC_VERSION, "0100");
    AppendLogLine(texts::kWelcome);
    return true;
}

void CSetupT::OnCommand(int id, int notification) {
    DriverOptions& options = driver_.options;
    ProbeLink& link = driver_.link;
    if (notification == kComboSelectionChanged) {
        const int row = Dialogs().ComboSelection(Window(), id);
        // No selection changes nothing.
        if (id == IDC_PORT && row >= 0) options.comPort = row + 1;
        // The upper bound keeps the row inside kBaudRates.
        if (id == IDC_BAUD && row >= 0 && row < kBaudRateCount) options.baudRate = kBaudRates[row];
        return;
    }
    // From here on only button clicks are handled; other notifications end here without reaching
    // the base class.
    if (notification != kButtonClicked) return;
    for (const BitBox& box : kSpareBoxes) {
        if (id == box.id) {
            SetOptionBit(options, box.bit, IsDlgButtonChecked(id));
            return;
        }
    }
    switch (id) {
        case IDC_OPEN_PROBE: OpenProbe(); break;
        case IDC_CLOSE_PROBE:
            link.closeHidDevice();
            AppendLogLine(texts::kProbeClosed);
            break;
        case IDC_TEST_SETTINGS: RunTest(TestSettings, texts::kSettingsOk, texts::kSettingsFailed, nullptr, 0); break;
        case IDC_TEST_WRITE_SHORT:
            RunTest(TestWriteShort, texts::kWriteShortDone, texts::kWriteShortFailed, nullptr, 0);
            break;
        case IDC_TEST_WRITE_LONG:
            RunTest(TestWriteLong, texts::kWriteLongDone, texts::kWriteLongFailed, nullptr, 0);
            break;
        case IDC_TEST_READ_SHORT:
            RunTest(TestReadShort, texts::kReadShortDone, texts::kReadShortFailed, link.stepStatus.data(),
                    kStepStatusShown);
            break;
        case IDC_TEST_READ_LONG:
            RunTest(TestReadLong, texts::kReadLongDone, texts::kReadLongFailed, link.receiveBuffer.data(),
                    static_cast<int>(link.receiveBuffer.size()));
            break;
        default: CDialog::OnCommand(id, notification); break;
    }
}

void CSetupT::AppendLogLine(const std::string& text) {
    // Setting the text replaces all of it, so the old log is read back and written again with the
    // new line. Scrolling by the total line count then brings the end into view.
    SetDlgItemText(IDC_LOG, GetDlgItemText(IDC_LOG) + text + "\r\n");
    Dialogs().ScrollEdit(Window(), IDC_LOG, Dialogs().EditLineCount(Window(), IDC_LOG));
}

// An edit box that holds no hexadecimal number keeps the id in force.
std::int32_t CSetupT::ScanHexId(int id, const char* label, std::int32_t current) {
    unsigned value = 0;
    // The scan accepts leading white space and a 0x prefix and ignores whatever follows the
    // number. "0f60" gives 0xf60, which the log shows as "Vid: f60".
    const std::int32_t scanned =
        std::sscanf(GetDlgItemText(id).c_str(), "%x", &value) == 1 ? static_cast<std::int32_t>(value) : current;
    char line[32];
    std::snprintf(line, sizeof line, "%s: %x\n", label, static_cast<unsigned>(scanned));
    AppendLogLine(line);
    return scanned;
}

// The ids stay in force for every later search while the library is loaded.
void CSetupT::OpenProbe() {
    ProbeLink& link = driver_.link;
    // All three boxes are read and logged before any id is stored, and the ids are stored before
    // openHidDevice so that this search already uses them.
    const std::int32_t vendor = ScanHexId(IDC_VENDOR_ID, "Vid", link.vendorId);
    const std::int32_t product = ScanHexId(IDC_PRODUCT_ID, "Pid", link.productId);
    const std::int32_t version = ScanHexId(IDC_VERSION, "Pvn", link.versionA);
    link.vendorId = vendor;
    link.productId = product;
    link.versionA = version;
    const int result = link.openHidDevice();
    // A result other than 0 or 1 adds no line.
    if (result == 1) AppendLogLine(texts::kProbeNotFound);
    if (result == 0) AppendLogLine(texts::kProbeOpened);
}

// Runs one test, where 0 from the hook means it passed. A null dump means the test has no bytes to
// show.
void CSetupT::RunTest(int (*hook)(Driver&), const char* done, const char* failed, const std::uint8_t* dump,
                      int dumpCount) {
    if (hook(driver_) != 0) {
        AppendLogLine(failed);
        return;
    }
    // The buffer is read only after the test has passed, so the log shows the bytes this test
    // brought in; a failed test returns above and never dumps what an earlier one left.
    if (dump != nullptr) AppendLogLine(FormatHexDump(dump, dumpCount));
    AppendLogLine(done);
}

}  // namespace zelkar
