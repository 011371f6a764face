// Zelkar Drive: installs the Zelkar driver into a Keil installation.
#include "installer/win32/version_option.h"
#include "installer/win32/zelkar_drive_dlg.h"
// commctrl.h builds on windows.h, which the dialog header brings.
#include <commctrl.h>

namespace zelkar::installer {

class CZelkarDriveApp final : public CWinApp {
public:
    // Runs the main dialog; the program ends with it.
    BOOL InitInstance() override {
        INITCOMMONCONTROLSEX controls{sizeof controls, 0xFF};
        InitCommonControlsEx(&controls);
        CZelkarDriveDlg dialog;
        dialog.DoModal();
        return FALSE;
    }
};

}  // namespace zelkar::installer

zelkar::installer::CZelkarDriveApp theApp;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    if (zelkar::installer::ShowVersionIfAsked(GetCommandLineW())) return 0;
    // The folder picker is a shell object.
    CoInitialize(nullptr);
    theApp.InitInstance();
    CoUninitialize();
    return 0;
}
