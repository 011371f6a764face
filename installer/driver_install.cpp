#include "installer/driver_install.h"

#include "installer/installer_texts.h"

namespace zelkar::installer {

namespace {
std::u16string Decimal(int n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}
}  // namespace

std::u16string FindProfileSlot(InstallSystem& system, const std::u16string& section, const std::u16string& prefix,
                               const std::u16string& value, const std::u16string& path) {
    for (int n = 0; n < kMaxProfileSlots; ++n) {
        std::u16string key = prefix + Decimal(n);
        const std::u16string current = system.ReadProfileEntry(section, key, path);
        if (current.empty() || current == value) return key;  // letter case counts
    }
    return {};
}

InstallOutcome InstallDriver(InstallSystem& system, const std::u16string& keilFolder,
                             const std::u16string& installerFolder) {
    if (keilFolder.empty()) return {InstallResult::NoFolder, texts::kPickFolderFirst};
    const std::u16string profile = keilFolder + texts::kProfileFile;
    if (!system.CopyFileOver(installerFolder + texts::kDriverSource, keilFolder + texts::kDriverDestination)) {
        return {InstallResult::DriverCopyFailed, texts::kDriverCopyFailed};
    }
    if (!system.CopyFileOver(installerFolder + texts::kDatabaseSource, keilFolder + texts::kDatabaseDestination)) {
        return {InstallResult::DatabaseCopyFailed, texts::kDatabaseCopyFailed};
    }
    // A write that fails leaves the IDE without the driver: that is no
    // installation, whatever was copied.
    struct Entry {
        const char16_t* section;
        const char16_t* prefix;
        const char16_t* value;
    };
    for (const Entry& entry : {Entry{texts::kDriverSection, texts::kDriverKeyPrefix, texts::kDriverValue},
                               Entry{texts::kDatabaseSection, texts::kDatabaseKeyPrefix, texts::kDatabaseValue}}) {
        const std::u16string key = FindProfileSlot(system, entry.section, entry.prefix, entry.value, profile);
        if (key.empty() || !system.WriteProfileEntry(entry.section, key, entry.value, profile)) {
            return {InstallResult::ProfileWriteFailed, texts::kProfileWriteFailed};
        }
    }
    return {InstallResult::Installed, texts::kInstalled};
}

std::u16string FolderOf(const std::u16string& programPath) {
    const std::size_t slash = programPath.rfind(u'\\');
    return slash == std::u16string::npos ? std::u16string() : programPath.substr(0, slash);
}

std::u16string ProgramNameOf(const std::u16string& programPath) {
    const std::size_t slash = programPath.rfind(u'\\');
    std::u16string name = slash == std::u16string::npos ? programPath : programPath.substr(slash + 1);
    const std::size_t dot = name.rfind(u'.');
    if (dot != std::u16string::npos) name.resize(dot);
    return name;
}

}  // namespace zelkar::installer
