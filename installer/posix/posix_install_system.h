// The installer's system on Linux, for a Keil installation that runs under
// Wine: backslashes become slashes, and every part of a path is found
// without regard to letter case, as Windows finds it (C51\BIN may be c51/bin
// on the disk). A file is never written in place: its whole new contents go
// to a file beside it, reach the disk, and are renamed over it, so a full
// disk or a crash leaves the old file or the new one, never part of either.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

#include "installer/install_system.h"

namespace zelkar::installer {

// The calls through which files are read and written: the system's own,
// unless a test makes them fail as an unreadable file or a full disk does.
class FileCalls {
public:
    virtual ~FileCalls() = default;
    virtual int Open(const char* path, int flags, mode_t mode);
    virtual ssize_t Read(int file, void* buffer, std::size_t size);
    virtual ssize_t Write(int file, const void* data, std::size_t size);
    virtual int Sync(int file);
    virtual int Close(int file);
    virtual int Rename(const char* from, const char* to);
};

class PosixInstallSystem final : public InstallSystem {
public:
    PosixInstallSystem();
    explicit PosixInstallSystem(FileCalls& calls) : calls_(calls) {}

    bool CopyFileOver(const std::u16string& from, const std::u16string& to) override;
    bool MoveFileOver(const std::u16string& from, const std::u16string& to) override;
    bool RemoveFile(const std::u16string& path) override;
    bool FileExists(const std::u16string& path) override;
    std::unique_ptr<Profile> OpenProfile(const std::u16string& path) override;

private:
    FileCalls& calls_;
};

// The Linux path for a Windows-style one: slashes, and each existing part in
// the spelling it has on the disk. Parts that do not exist stay as given.
std::string ResolvePath(const std::u16string& windowsPath);

}  // namespace zelkar::installer
