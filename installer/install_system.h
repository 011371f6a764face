// What the installer needs from the system: copying, renaming and removing
// files, and TOOLS.INI through the Windows profile functions' eyes. Texts are
// UTF-16 and paths use backslashes, as on Windows; another system converts
// them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace zelkar::installer {

// A profile file as it was when opened, with the keys to write into it.
class Profile {
public:
    virtual ~Profile() = default;

    // The key's value as read into a 40-character buffer: at most 39
    // characters; empty when the key, section or file is missing, or the
    // value is empty. Reads see the file as opened, not the keys set since.
    virtual std::u16string Read(const std::u16string& section, const std::u16string& key) = 0;
    // Creates or replaces the key at the next Save, making the section or
    // file when missing.
    virtual void Set(const std::u16string& section, const std::u16string& key, const std::u16string& value) = 0;
    // Writes every key set, in the file's own encoding; true when all of them
    // are written. A false leaves the file as it was.
    virtual bool Save() = 0;
};

class InstallSystem {
public:
    virtual ~InstallSystem() = default;

    // Copies, replacing an existing destination; true when the copy is made.
    virtual bool CopyFileOver(const std::u16string& from, const std::u16string& to) = 0;
    // Renames, replacing an existing destination; true when renamed.
    virtual bool MoveFileOver(const std::u16string& from, const std::u16string& to) = 0;
    virtual bool RemoveFile(const std::u16string& path) = 0;
    virtual bool FileExists(const std::u16string& path) = 0;
    // The profile at path (a missing file reads as empty and is made by a
    // Save); null when it exists but cannot be read: one that was not read
    // is never written.
    virtual std::unique_ptr<Profile> OpenProfile(const std::u16string& path) = 0;
};

// The profile functions read at most this many characters, NUL included.
constexpr std::size_t kProfileReadBuffer = 40;

}  // namespace zelkar::installer
