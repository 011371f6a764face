// The installer's system on Linux, for a Keil installation that runs under
// Wine: backslashes become slashes, and every part of a path is found
// without regard to letter case, as Windows finds it (C51\BIN may be c51/bin
// on the disk).
#pragma once

#include <string>

#include "installer/install_system.h"

namespace zelkar::installer {

class PosixInstallSystem final : public InstallSystem {
public:
    bool CopyFileOver(const std::u16string& from, const std::u16string& to) override;
    std::u16string ReadProfileEntry(const std::u16string& section, const std::u16string& key,
                                    const std::u16string& path) override;
    bool WriteProfileEntry(const std::u16string& section, const std::u16string& key, const std::u16string& value,
                           const std::u16string& path) override;
};

// The Linux path for a Windows-style one: slashes, and each existing part in
// the spelling it has on the disk. Parts that do not exist stay as given.
std::string ResolvePath(const std::u16string& windowsPath);

}  // namespace zelkar::installer
