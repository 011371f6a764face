// The About box (template 100).
#pragma once

#include "installer/win32/dialog_ex.h"

namespace zelkar::installer {

class CAboutDlg final : public CDialogEx {
public:
    CAboutDlg();
};

}  // namespace zelkar::installer
