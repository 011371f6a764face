// DllUv3Cap: what the IDE asks the driver about itself, and the two settings
// dialogs it asks for; and the extension menu's "Target Settings" action.
#include "driver/config/setup_flash_download.h"
#include "driver/config/setup_target.h"
#include "driver/host/driver.h"

namespace zelkar {

namespace {
constexpr unsigned kBoxIconWarningOk = kBoxIconWarning | kBoxOk;
constexpr unsigned kBoxIconWarningOkCancel = kBoxIconWarning | kBoxOkCancel;

// The project's option string in the record; null when there is none.
char* RecordString(void* record) {
    return record != nullptr ? static_cast<OptionsRecord*>(record)->optionString : nullptr;
}
}  // namespace

int Driver::RunTargetSettingsDialog() {
    CSetupT dialog(*this);
    return dialog.DoModal();
}

std::uint32_t Driver::DllUv3Cap(std::uint32_t code, void* record) {
    char* optionString = RecordString(record);
    switch (code) {
        case kCapTargetSettings: {
            ParseOptionString(options, optionString);
            const bool accepted = RunTargetSettingsDialog() == kIdOk;
            if (accepted && optionString != nullptr) FormatOptionString(options, optionString);
            return accepted ? 1 : 0;
        }
        case kCapFamily: return kFamily8051;
        case kCapSupported: return 1;
        case kCapFlashSetup: {
            ParseOptionString(options, optionString);
            CSetupFD dialog(platform_.dialogs(), options);
            if (dialog.DoModal() != kIdOk) return 0;
            if (optionString != nullptr) FormatOptionString(options, optionString);
            if ((options.optionBits & OPT_FLASH_MASK) == 0) {
                platform_.messageBox(host.hostWindow, "Nothing to do. All Download Functions are now disabled.",
                                     "Flash Download Warning", kBoxIconWarningOk);
            }
            return 1;
        }
        default: return 0;
    }
}

// Changes made in the dialog stay in memory only when the user keeps them;
// they reach the project at the end of the session.
void Driver::OnTargetSettingsMenu() {
    const DriverOptions before = options;
    if (RunTargetSettingsDialog() != kIdOk) {
        options = before;
        return;
    }
    if (options == before) return;
    const int answer = platform_.messageBox(host.hostWindow, "Configuration has been changed, take new values ?",
                                            "Target Monitor Notification", kBoxIconWarningOkCancel);
    if (answer == kAnswerCancel) options = before;
}

}  // namespace zelkar
