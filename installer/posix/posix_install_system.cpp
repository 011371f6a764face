/*
 * Copies, moves, removes and tests files and edits a profile on a POSIX system. Paths first pass
 * through ResolvePath. CopyFileOver and PosixProfile::Save both end in ReplaceFile, which builds
 * the new contents in a temporary file and renames it into place. OpenProfile reads and decodes
 * the file once; Set then changes only memory, so nothing reaches the disk before Save. The
 * FileCalls object is held by reference and must outlive both the system and the profiles it
 * opens.
 */
#include "installer/posix/posix_install_system.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <utility>

#include "installer/posix/profile_text.h"
#include "installer/posix/utf8_text.h"

namespace zelkar::installer {

namespace fs = std::filesystem;

int FileCalls::Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t FileCalls::Read(int file, void* buffer, std::size_t size) { return ::read(file, buffer, size); }
ssize_t FileCalls::Write(int file, const void* data, std::size_t size) { return ::write(file, data, size); }
int FileCalls::Sync(int file) { return ::fsync(file); }
int FileCalls::Close(int file) { return ::close(file); }
int FileCalls::Rename(const char* from, const char* to) { return ::rename(from, to); }

namespace {

FileCalls& SystemCalls() {
    // A function-local static is built on first use, so the reference kept by the default
    // constructor stays valid while the program runs.
    static FileCalls calls;
    return calls;
}

}  // namespace

PosixInstallSystem::PosixInstallSystem() : calls_(SystemCalls()) {}

std::string ResolvePath(const std::u16string& windowsPath) {
    std::string path = Utf8(windowsPath);
    if (path.empty()) return path;
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    fs::path resolved = path.front() == '/' ? fs::path("/") : fs::path();
    // Once a part is missing, nothing below it can exist, so later parts are appended as given
    // without searching the disk.
    bool exists = true;
    for (const fs::path& part : fs::path(path).relative_path()) {
        fs::path next = resolved / part;
        std::error_code error;
        // An exact match wins before the folder is scanned; otherwise the first entry equal but
        // for case is taken. With only /k/c51 on the disk, \K\C51\New becomes /k/c51/New. An empty
        // resolved means a relative path, looked up from the current folder.
        if (exists && !fs::exists(next, error) && fs::is_directory(resolved.empty() ? "." : resolved, error)) {
            for (const fs::directory_entry& entry : fs::directory_iterator(resolved.empty() ? "." : resolved, error)) {
                if (strcasecmp(entry.path().filename().c_str(), part.c_str()) == 0) {
                    next = resolved / entry.path().filename();
                    break;
                }
            }
        }
        exists = exists && fs::exists(next, error);
        resolved = next;
    }
    return resolved.string();
}

namespace {

// The whole file; false when it cannot be opened or read to its end.
bool ReadWhole(FileCalls& calls, const std::string& path, std::string& contents) {
    const int file = calls.Open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (file < 0) return false;
    contents.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = calls.Read(file, buffer, sizeof buffer);
        // A signal may interrupt a read before any byte arrives; that is no failure, so the read
        // is repeated.
        if (got < 0 && errno == EINTR) continue;
        // Zero marks the end of the file and gives success, a negative count gives failure; the
        // descriptor is closed either way.
        if (got <= 0) {
            calls.Close(file);
            return got == 0;
        }
        contents.append(buffer, static_cast<std::size_t>(got));
    }
}

bool WriteAll(FileCalls& calls, int file, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = calls.Write(file, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, since retrying it could loop forever.
        if (wrote <= 0) return false;
        // A write may take only part of the data: if 4 of 10 bytes went out, the next call starts
        // at byte 4 and offers 6.
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// What a file that exists is: its mode and owner, which its replacement
// keeps. Nothing for a missing file.
struct Existing {
    struct stat status {};
};

std::optional<Existing> StatusOf(const std::string& path, int* error = nullptr) {
    Existing existing;
    if (stat(path.c_str(), &existing.status) != 0) {
        // Handed out so that OpenProfile can tell a missing file from one it cannot reach.
        if (error != nullptr) *error = errno;
        return std::nullopt;
    }
    return existing;
}

// The file a write lands in: a link's target, so the link stays a link.
std::string WrittenPath(const std::string& path) {
    std::error_code error;
    if (!fs::is_symlink(path, error)) return path;
    const fs::path target = fs::canonical(path, error);
    return error ? path : target.string();
}

// Makes path hold bytes: written whole to a new file beside it, flushed to
// the disk, then renamed over it. Any failure leaves path as it was.
bool ReplaceFile(FileCalls& calls, const std::string& destination, const std::string& bytes,
                 const std::optional<Existing>& existing) {
    const std::string path = WrittenPath(destination);
    const fs::path target(path);
    // The temporary file must share the target's folder, because a rename works only within one
    // file system. A bare file name has no parent, hence the dot.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temporary;
    int file = -1;
    // O_EXCL refuses a name already in use, and only that error moves on to the next number. For
    // TOOLS.INI in process 42 the first try is .TOOLS.INI.zelkar-42-0; after 100 taken names the
    // write fails.
    for (int attempt = 0; file < 0 && attempt < 100; ++attempt) {
        temporary = (folder / ("." + target.filename().string() + ".zelkar-" + std::to_string(getpid()) + "-" +
                               std::to_string(attempt)))
                        .string();
        file = calls.Open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file < 0 && errno != EEXIST) return false;
    }
    if (file < 0) return false;
    bool written = true;
    if (existing) {
        // The owner is kept where this process may give it; the mode always.
        const int ownerKept = fchown(file, existing->status.st_uid, existing->status.st_gid);
        static_cast<void>(ownerKept);
        written = fchmod(file, existing->status.st_mode & 07777) == 0;
    }
    // The data is flushed before the rename, or a crash could leave the final name on contents
    // that never reached the disk.
    written = written && WriteAll(calls, file, bytes) && calls.Sync(file) == 0;
    // Close stands first in the expression so that it runs even after an earlier failure; its own
    // error also stops the rename.
    written = calls.Close(file) == 0 && written;
    written = written && calls.Rename(temporary.c_str(), path.c_str()) == 0;
    if (!written) {
        unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const int directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failures here are ignored: the destination already holds the new contents.
    if (directory >= 0) {
        fsync(directory);
        close(directory);
    }
    return true;
}

bool IsRegular(const std::optional<Existing>& existing) { return existing && S_ISREG(existing->status.st_mode); }

// TOOLS.INI in memory: read once, its keys set there, written once.
class PosixProfile final : public Profile {
public:
    PosixProfile(FileCalls& calls, std::string path, const std::optional<Existing>& existing,
                 const DecodedProfile& decoded)
        : calls_(calls),
          path_(std::move(path)),
          existing_(existing),
          encoding_(decoded.encoding),
          opened_(decoded.text),
          edited_(opened_) {}

    // Looks in opened_, so a value given to Set is not seen here, even after Save.
    std::u16string Read(const std::u16string& section, const std::u16string& key) override {
        std::u16string value = Utf16(opened_.Read(Utf8(section), Utf8(key)).value_or(""));
        // The limit counts UTF-16 units, which is why the cut comes after the conversion.
        if (value.size() > kProfileReadBuffer - 1) value.resize(kProfileReadBuffer - 1);
        return value;
    }
    void Set(const std::u16string& section, const std::u16string& key, const std::u16string& value) override {
        edited_.Write(Utf8(section), Utf8(key), Utf8(value));
    }
    // Writes back in the encoding found on opening. existing_ also dates from then; when it is
    // empty, the new file's mode is 0666 less the umask.
    bool Save() override { return ReplaceFile(calls_, path_, EncodeProfile({encoding_, edited_.Text()}), existing_); }

private:
    FileCalls& calls_;
    std::string path_;
    std::optional<Existing> existing_;
    ProfileEncoding encoding_;
    // Must stay declared before edited_, which is initialised as a copy of it.
    const ProfileDocument opened_;
    ProfileDocument edited_;
};

}  // namespace

bool PosixInstallSystem::CopyFileOver(const std::u16string& from, const std::u16string& to) {
    const std::string source = ResolvePath(from), destination = ResolvePath(to);
    const std::optional<Existing> sourceStatus = StatusOf(source), destinationStatus = StatusOf(destination);
    // The source must be a regular file; the destination may be missing, but a folder or device
    // there is refused.
    if (!IsRegular(sourceStatus) || (destinationStatus && !IsRegular(destinationStatus))) return false;
    std::string bytes;
    if (!ReadWhole(calls_, source, bytes)) return false;
    // A new file gets the source's mode, a replaced one keeps its own.
    return ReplaceFile(calls_, destination, bytes, destinationStatus ? destinationStatus : sourceStatus);
}

bool PosixInstallSystem::MoveFileOver(const std::u16string& from, const std::u16string& to) {
    // Renames directly, without ReplaceFile's copy, so it fails when the two paths lie on
    // different file systems.
    return calls_.Rename(ResolvePath(from).c_str(), ResolvePath(to).c_str()) == 0;
}

bool PosixInstallSystem::RemoveFile(const std::u16string& path) { return unlink(ResolvePath(path).c_str()) == 0; }

bool PosixInstallSystem::FileExists(const std::u16string& path) { return IsRegular(StatusOf(ResolvePath(path))); }

std::unique_ptr<Profile> PosixInstallSystem::OpenProfile(const std::u16string& path) {
    const std::string file = ResolvePath(path);
    int error = 0;
    const std::optional<Existing> existing = StatusOf(file, &error);
    std::string bytes;
    if (existing) {
        if (!S_ISREG(existing->status.st_mode) || !ReadWhole(calls_, file, bytes)) return nullptr;
    } else if (error != ENOENT && error != ENOTDIR) {
        return nullptr;  // there may be a file there that cannot be reached
    }
    const std::optional<DecodedProfile> decoded = DecodeProfile(bytes);
    // Giving up here keeps a file that cannot be decoded from being overwritten by a later Save.
    if (!decoded) return nullptr;
    return std::make_unique<PosixProfile>(calls_, file, existing, *decoded);
}

}  // namespace zelkar::installer
