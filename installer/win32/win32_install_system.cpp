/*
 * Carries out the installer's file operations through Win32 calls and its INI edits through a
 * queued profile. OpenProfile checks the file and hands out a Win32Profile; Set then only queues,
 * and nothing reaches the disk until Save. A Read between the two therefore still returns the
 * value in the file, not the queued one.
 */
#include "installer/win32/win32_install_system.h"

#include <utility>
#include <vector>

#include "installer/win32/dialog_ex.h"

namespace zelkar::installer {

namespace {

// Stands for a missing key: no value of a TOOLS.INI holds it.
constexpr char16_t kMissing[] = u"\uFFFF";

// Cuts the buffer to the length the call reports. A value longer than size - 1 characters comes
// back shortened, and a null fallback makes a missing key read as empty.
std::u16string ProfileString(const std::u16string& section, const std::u16string& key, const std::u16string& path,
                             const char16_t* fallback, DWORD size) {
    std::vector<wchar_t> value(size);
    const DWORD length = GetPrivateProfileStringW(Wide(section), Wide(key), reinterpret_cast<const wchar_t*>(fallback),
                                                  value.data(), size, Wide(path));
    return std::u16string(reinterpret_cast<const char16_t*>(value.data()), length);
}

// The profile functions write one key at a time: keys written before one
// that failed are put back as they were.
class Win32Profile final : public Profile {
public:
    explicit Win32Profile(std::u16string path) : path_(std::move(path)) {}

    std::u16string Read(const std::u16string& section, const std::u16string& key) override {
        return ProfileString(section, key, path_, nullptr, kProfileReadBuffer);
    }
    void Set(const std::u16string& section, const std::u16string& key, const std::u16string& value) override {
        // The old value is taken now, before Save writes anything, so two Sets of one key both
        // remember what the file held.
        entries_.push_back({section, key, value, ProfileString(section, key, path_, kMissing, 32767)});
    }
    bool Save() override {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const Entry& entry = entries_[i];
            if (WritePrivateProfileStringW(Wide(entry.section), Wide(entry.key), Wide(entry.value), Wide(path_))) {
                continue;
            }
            // Reuses i, which is the entry that failed: a failure at 2 restores 1, then 0, and a
            // failure at 0 restores nothing. Newest first, and the return below keeps the outer
            // loop from going on with the changed i.
            while (i-- > 0) {
                const Entry& written = entries_[i];
                const bool missing = written.previous == kMissing;
                WritePrivateProfileStringW(Wide(written.section), Wide(written.key),
                                           missing ? nullptr : Wide(written.previous), Wide(path_));
            }
            return false;
        }
        return true;
    }

private:
    struct Entry {
        std::u16string section, key, value, previous;
    };
    std::u16string path_;
    std::vector<Entry> entries_;
};

}  // namespace

bool Win32InstallSystem::CopyFileOver(const std::u16string& from, const std::u16string& to) {
    return CopyFileW(Wide(from), Wide(to), FALSE) != FALSE;
}

bool Win32InstallSystem::MoveFileOver(const std::u16string& from, const std::u16string& to) {
    // MOVEFILE_COPY_ALLOWED lets the move cross volumes, where Windows copies the file and deletes
    // the source.
    return MoveFileExW(Wide(from), Wide(to), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != FALSE;
}

bool Win32InstallSystem::RemoveFile(const std::u16string& path) { return DeleteFileW(Wide(path)) != FALSE; }

bool Win32InstallSystem::FileExists(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The profile functions take a file they cannot read for an empty one and
// would write over it: such a file is refused here.
std::unique_ptr<Profile> Win32InstallSystem::OpenProfile(const std::u16string& path) {
    // Full sharing keeps this probe from failing just because another program has the file open
    // for writing.
    const HANDLE file = CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return nullptr;
    } else {
        CloseHandle(file);
    }
    return std::make_unique<Win32Profile>(path);
}

}  // namespace zelkar::installer
