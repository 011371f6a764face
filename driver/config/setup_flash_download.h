// The Flash Download Setup dialog (template 5002): three check boxes for the
// erase, program and verify bits. A click changes the bit at once; Cancel
// does not undo it.
#pragma once

#include "driver/config/driver_options.h"
#include "platform/dialog.h"

namespace zelkar {

class CSetupFD final : public CDialog {
public:
    CSetupFD(DialogSystem& system, DriverOptions& options);
    bool OnInitDialog() override;
    void OnCommand(int id, int notification) override;

private:
    DriverOptions& options_;
};

}  // namespace zelkar
