// The installer's system on Windows: CopyFileW and the profile functions.
#pragma once

#include "installer/install_system.h"

namespace zelkar::installer {

class Win32InstallSystem final : public InstallSystem {
public:
    bool CopyFileOver(const std::u16string& from, const std::u16string& to) override;
    std::u16string ReadProfileEntry(const std::u16string& section, const std::u16string& key,
                                    const std::u16string& path) override;
    bool WriteProfileEntry(const std::u16string& section, const std::u16string& key, const std::u16string& value,
                           const std::u16string& path) override;
};

}  // namespace zelkar::installer
