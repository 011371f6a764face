/*
 * Ties three check boxes to bits of the caller's options through one table, used both to set the
 * boxes when the dialog opens and to write a clicked box back.
 */
#include "driver/config/setup_flash_download.h"

#include "driver/config/dialog_ids.h"

namespace zelkar {

namespace {
struct BitBox {
    int id;
    std::int32_t bit;
};
constexpr BitBox kBoxes[] = {
    {IDC_ERASE_FLASH, OPT_ERASE},
    {IDC_PROGRAM_FLASH, OPT_PROGRAM},
    {IDC_VERIFY_FLASH, OPT_VERIFY},
};
}  // namespace

// Keeps a reference, so the options must outlive the dialog.
CSetupFD::CSetupFD(DialogSystem& system, DriverOptions& options)
    : CDialog(system, IDD_FLASH_DOWNLOAD), options_(options) {}

bool CSetupFD::OnInitDialog() {
    CDialog::OnInitDialog();
    for (const BitBox& box : kBoxes) CheckDlgButton(box.id, (options_.optionBits & box.bit) != 0);
    return true;
}

void CSetupFD::OnCommand(int id, int notification) {
    for (const BitBox& box : kBoxes) {
        if (id == box.id && notification == kButtonClicked) {
            SetOptionBit(options_, box.bit, IsDlgButtonChecked(id));
            return;
        }
    }
    // Whatever is not a click on one of the three boxes is left to the base class.
    CDialog::OnCommand(id, notification);
}

}  // namespace zelkar
