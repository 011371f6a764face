// What the installer needs from the system: copying a file over another and
// the Windows profile functions on TOOLS.INI. Texts are UTF-16 and paths use
// backslashes, as on Windows; another system converts them.
#pragma once

#include <string>

namespace zelkar::installer {

class InstallSystem {
public:
    virtual ~InstallSystem() = default;

    // Copies, replacing an existing destination; true when the copy is made.
    virtual bool CopyFileOver(const std::u16string& from, const std::u16string& to) = 0;
    // The key's value as read into a 40-character buffer: at most 39
    // characters; empty when the key, section or file is missing, or the
    // value is empty.
    virtual std::u16string ReadProfileEntry(const std::u16string& section, const std::u16string& key,
                                            const std::u16string& path) = 0;
    // Creates or replaces the key, making the section or file when missing;
    // true when written.
    virtual bool WriteProfileEntry(const std::u16string& section, const std::u16string& key,
                                   const std::u16string& value, const std::u16string& path) = 0;
};

// The profile functions read at most this many characters, NUL included.
constexpr std::size_t kProfileReadBuffer = 40;

}  // namespace zelkar::installer
