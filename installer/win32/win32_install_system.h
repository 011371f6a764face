// The installer's system on Windows: CopyFileW and its kin, and the profile
// functions, which read and write TOOLS.INI in its own encoding.
#pragma once

#include <memory>

#include "installer/install_system.h"

namespace zelkar::installer {

class Win32InstallSystem final : public InstallSystem {
public:
    bool CopyFileOver(const std::u16string& from, const std::u16string& to) override;
    bool MoveFileOver(const std::u16string& from, const std::u16string& to) override;
    bool RemoveFile(const std::u16string& path) override;
    bool FileExists(const std::u16string& path) override;
    std::unique_ptr<Profile> OpenProfile(const std::u16string& path) override;
};

}  // namespace zelkar::installer
