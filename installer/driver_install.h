// Installing the driver into a Keil installation: the two copies and the two
// TOOLS.INI entries, with the message the user is shown for the outcome.
// TOOLS.INI is read before anything is copied and written once, after the
// copies; when it cannot be read or written the copies are taken back.
#pragma once

#include <string>

#include "installer/install_system.h"

namespace zelkar::installer {

enum class InstallResult {
    NoFolder,            // nothing picked yet
    DriverCopyFailed,    // nothing changed
    DatabaseCopyFailed,  // the driver copy stays; the profile is untouched
    ProfileWriteFailed,  // TOOLS.INI could not be read or written: nothing changed
    Installed,
};

struct InstallOutcome {
    InstallResult result;
    const char16_t* message;
    bool Succeeded() const { return result == InstallResult::Installed; }
};

// keilFolder and installerFolder carry no trailing backslash.
InstallOutcome InstallDriver(InstallSystem& system, const std::u16string& keilFolder,
                             const std::u16string& installerFolder);

// The key "prefix" + n of the first n whose value is empty or exactly
// `value`: a listed driver is rewritten in place, a gap is filled first.
// Empty when no such key turns up among the first kMaxProfileSlots.
std::u16string FindProfileSlot(Profile& profile, const std::u16string& section, const std::u16string& prefix,
                               const std::u16string& value);
constexpr int kMaxProfileSlots = 10000;

// A program path's folder: everything before its last backslash (empty when
// there is none); and its name without folder and extension.
std::u16string FolderOf(const std::u16string& programPath);
std::u16string ProgramNameOf(const std::u16string& programPath);

}  // namespace zelkar::installer
