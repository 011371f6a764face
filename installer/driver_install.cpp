#include "installer/driver_install.h"

#include <memory>
#include <utility>

#include "installer/installer_texts.h"

namespace zelkar::installer {

namespace {

std::u16string Decimal(int n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

// A file copied into the Keil folder, and how to take it back: what it
// replaced waits beside it until the installation is done.
class PlacedFile {
public:
    PlacedFile(InstallSystem& system, std::u16string destination)
        : system_(system), destination_(std::move(destination)), backup_(destination_ + u".zelkar-backup") {}

    // Copies from over the destination; false leaves the destination as it
    // was.
    bool Place(const std::u16string& from) {
        if (!system_.FileExists(from)) return false;
        replaced_ = system_.FileExists(destination_);
        if (replaced_ && !system_.CopyFileOver(destination_, backup_)) return false;
        if (system_.CopyFileOver(from, destination_)) return true;
        // A failed copy mostly leaves the destination as it was (a DLL the
        // IDE has loaded cannot be replaced, nor put back): the backup then
        // just goes.
        if (!replaced_) {
            system_.RemoveFile(destination_);
        } else if (!system_.MoveFileOver(backup_, destination_)) {
            system_.RemoveFile(backup_);
        }
        return false;
    }
    void Keep() {
        if (replaced_) system_.RemoveFile(backup_);
    }
    void TakeBack() {
        if (replaced_) {
            system_.MoveFileOver(backup_, destination_);
        } else {
            system_.RemoveFile(destination_);
        }
    }

private:
    InstallSystem& system_;
    std::u16string destination_, backup_;
    bool replaced_ = false;
};

}  // namespace

std::u16string FindProfileSlot(Profile& profile, const std::u16string& section, const std::u16string& prefix,
                               const std::u16string& value) {
    for (int n = 0; n < kMaxProfileSlots; ++n) {
        std::u16string key = prefix + Decimal(n);
        const std::u16string current = profile.Read(section, key);
        if (current.empty() || current == value) return key;  // letter case counts
    }
    return {};
}

InstallOutcome InstallDriver(InstallSystem& system, const std::u16string& keilFolder,
                             const std::u16string& installerFolder) {
    if (keilFolder.empty()) return {InstallResult::NoFolder, texts::kPickFolderFirst};
    const InstallOutcome profileFailed{InstallResult::ProfileWriteFailed, texts::kProfileWriteFailed};
    // A TOOLS.INI that cannot be read, or has no free key, is found out
    // before anything is copied: the IDE would never find the driver.
    const std::unique_ptr<Profile> profile = system.OpenProfile(keilFolder + texts::kProfileFile);
    if (!profile) return profileFailed;
    struct Entry {
        const char16_t* section;
        const char16_t* prefix;
        const char16_t* value;
    };
    for (const Entry& entry : {Entry{texts::kDriverSection, texts::kDriverKeyPrefix, texts::kDriverValue},
                               Entry{texts::kDatabaseSection, texts::kDatabaseKeyPrefix, texts::kDatabaseValue}}) {
        const std::u16string key = FindProfileSlot(*profile, entry.section, entry.prefix, entry.value);
        if (key.empty()) return profileFailed;
        profile->Set(entry.section, key, entry.value);
    }

    PlacedFile driver(system, keilFolder + texts::kDriverDestination);
    if (!driver.Place(installerFolder + texts::kDriverSource)) {
        return {InstallResult::DriverCopyFailed, texts::kDriverCopyFailed};
    }
    PlacedFile database(system, keilFolder + texts::kDatabaseDestination);
    if (!database.Place(installerFolder + texts::kDatabaseSource)) {
        driver.Keep();
        return {InstallResult::DatabaseCopyFailed, texts::kDatabaseCopyFailed};
    }
    // Copies that TOOLS.INI does not list are no installation: they go.
    if (!profile->Save()) {
        database.TakeBack();
        driver.TakeBack();
        return profileFailed;
    }
    driver.Keep();
    database.Keep();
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
