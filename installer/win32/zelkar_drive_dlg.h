// The installer's main dialog (template 102): pick the Keil folder, install.
#pragma once

#include <string>

#include "installer/win32/dialog_ex.h"

namespace zelkar::installer {

class CZelkarDriveDlg final : public CDialogEx {
public:
    CZelkarDriveDlg();

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(int id, int notification) override;
    bool OnSysCommand(WPARAM command) override;
    bool OnPaint() override;
    HICON OnQueryDragIcon() override { return m_hIcon; }

private:
    void OnBrowse();
    void OnInstall();

    HICON m_hIcon;
    std::u16string keilFolder;  // set only by the folder picker
};

}  // namespace zelkar::installer
