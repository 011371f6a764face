/*
 * Lets the user pick a folder, runs the installation into it and reports the outcome. OnBrowse
 * stores the choice in keilFolder and copies it to the control; OnInstall reads keilFolder, never
 * the control's text. The About box hangs on an item that OnInitDialog adds to the system menu and
 * OnSysCommand answers.
 */
#include "installer/win32/zelkar_drive_dlg.h"

#include <shlobj.h>

#include "installer/driver_install.h"
#include "installer/installer_texts.h"
#include "installer/win32/about_dlg.h"
#include "installer/win32/resource_ids.h"
#include "installer/win32/win32_install_system.h"

namespace zelkar::installer {

namespace {

std::u16string ProgramPath() {
    // One character more than the call may fill: the last stays zero, so the string ends even when
    // a long path is cut at 260.
    wchar_t path[261] = {};
    GetModuleFileNameW(nullptr, path, 260);
    return reinterpret_cast<const char16_t*>(path);
}

constexpr UINT kPickerFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_BROWSEINCLUDEFILES;  // 0x4011

}  // namespace

CZelkarDriveDlg::CZelkarDriveDlg()
    : CDialogEx(IDD_ZELKARDRIVE_DIALOG),
      m_hIcon(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME))) {}

BOOL CZelkarDriveDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    wchar_t about[128] = {};
    // A missing or empty string gives 0, and then the separator is left out too.
    if (LoadStringW(GetModuleHandleW(nullptr), IDS_ABOUTBOX, about, 128) > 0) {
        // FALSE asks for this window's own copy of the menu, which can be changed without touching
        // other windows.
        if (HMENU menu = GetSystemMenu(m_hWnd, FALSE)) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, about);
        }
    }
    SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    return TRUE;
}

bool CZelkarDriveDlg::OnCommand(int id, int notification) {
    if (notification != BN_CLICKED) return false;
    if (id == IDC_BROWSE) {
        OnBrowse();
        return true;
    }
    if (id == IDC_INSTALL) {
        OnInstall();
        return true;
    }
    return false;
}

bool CZelkarDriveDlg::OnSysCommand(WPARAM command) {
    // Windows uses the low four bits of a system command itself, so 0x0013 must still match
    // 0x0010. A new id here needs those bits clear.
    if ((command & 0xFFF0) != IDM_ABOUTBOX) return false;
    CAboutDlg about;
    about.DoModal(m_hWnd);
    return true;
}

// Minimised, the dialog shows the program icon centred in its client area.
bool CZelkarDriveDlg::OnPaint() {
    // Returns before BeginPaint, which would mark the window as painted although nothing was
    // drawn.
    if (!IsIconic(m_hWnd)) return false;
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_hWnd, &paint);
    SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    GetClientRect(m_hWnd, &client);
    // The + 1 rounds an odd margin up: a client width of 37 and an icon of 32 give (5 + 1) / 2 =
    // 3.
    const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, m_hIcon);
    EndPaint(m_hWnd, &paint);
    return true;
}

// No owner: the main dialog stays usable while the picker is open.
void CZelkarDriveDlg::OnBrowse() {
    BROWSEINFOW info{};
    info.hwndOwner = nullptr;
    info.pidlRoot = nullptr;
    info.lpszTitle = Wide(texts::kPickerTitle);
    info.ulFlags = kPickerFlags;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (chosen == nullptr) return;  // cancelled
    wchar_t path[MAX_PATH] = {};
    // An item with no file system path leaves the earlier choice and the shown text as they were.
    if (SHGetPathFromIDListW(chosen, path)) {
        keilFolder = reinterpret_cast<const char16_t*>(path);
        SetDlgItemTextW(m_hWnd, IDC_KEIL_FOLDER, path);
    }
    CoTaskMemFree(chosen);
}

void CZelkarDriveDlg::OnInstall() {
    const std::u16string program = ProgramPath();
    Win32InstallSystem system;
    const InstallOutcome outcome = InstallDriver(system, keilFolder, FolderOf(program));
    // Failures and prompts as the application's box (an exclamation), the
    // success as the dialog's own (no icon); both captioned with the
    // program's name.
    const UINT style = outcome.Succeeded() ? MB_OK : MB_OK | MB_ICONEXCLAMATION;
    ShowMessage(outcome.message, ProgramNameOf(program), style);
}

}  // namespace zelkar::installer
