/*
 * Binds the About box to its template; CDialogEx handles its messages.
 */
#include "installer/win32/about_dlg.h"

#include "installer/win32/resource_ids.h"

namespace zelkar::installer {

CAboutDlg::CAboutDlg() : CDialogEx(IDD_ABOUTBOX) {}

}  // namespace zelkar::installer
