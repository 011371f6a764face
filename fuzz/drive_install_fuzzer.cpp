// zelkar-drive's whole installation (InstallDriver through the Linux system,
// on real files in /dev/shm) over TOOLS.INI files in odd encodings and file
// calls that fail. The input is four plan bytes, then the file's text:
//   0: the encoding (as it is; UTF-16 little- or big-endian with its mark,
//      the text taken as UTF-8; a UTF-16 mark before the raw bytes, which
//      may be of an odd length, or hold lone surrogates), and whether
//      TOOLS.INI, C51/BIN or the installer's VEDI4.cdb are missing;
//   1: which call fails (open, read, write, a full disk from some byte on,
//      fsync, close, rename) and with which error;
//   2: which of those calls fails (the n-th), or after how many bytes the
//      disk is full;
//   3: an older installation in the folder, the file's mode, and how many
//      taken TDRVn keys come first (up to 61, 1,000, 9,999 or all 10,000).
// Checks, against the model of what the profile functions read
// (tools_ini_model.h):
// - an installation reported done put the driver and the database at the
//   first free key or their own, left every other key as it was, kept the
//   file's encoding and mode, copied both files, left nothing else behind,
//   and a second run changes nothing;
// - any other outcome is one the plan explains (a failed call, a file
//   without a text, no free key, a missing folder or file) and leaves the
//   Keil folder byte for byte as it was, but for the driver copy a missing
//   database leaves;
// - TOOLS.INI is read at most once per installation.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "fuzz/tools_ini_model.h"
#include "installer/driver_install.h"
#include "installer/installer_texts.h"
#include "installer/posix/posix_install_system.h"

namespace {

namespace fs = std::filesystem;
using namespace tools_ini_model;
using zelkar::installer::InstallResult;

[[noreturn]] void Fail(const char* what, const std::string& detail = "") {
    tools_ini_model::Fail("drive_install_fuzzer", what, detail);
}

// --- Failing calls -----------------------------------------------------------

enum class Call { Open, Read, Write, Sync, Close, Rename, Count };

class PlannedCalls final : public zelkar::installer::FileCalls {
public:
    Call failing = Call::Count;  // none
    bool fullDisk = false;       // every write from `budget` bytes on fails
    int which = 0;               // the n-th call of the kind fails
    std::size_t budget = 0;
    int error = EIO;
    bool hit = false;  // a call was made to fail
    int profileReads = 0;

    int Open(const char* path, int flags, mode_t mode) override {
        if ((flags & O_ACCMODE) == O_RDONLY && fs::path(path).filename() == "TOOLS.INI") ++profileReads;
        if (Fails(Call::Open)) return -1;
        return FileCalls::Open(path, flags, mode);
    }
    ssize_t Read(int file, void* buffer, std::size_t size) override {
        if (Fails(Call::Read)) return -1;
        return FileCalls::Read(file, buffer, size);
    }
    ssize_t Write(int file, const void* data, std::size_t size) override {
        if (fullDisk) {
            if (budget == 0) {
                hit = true;
                errno = ENOSPC;
                return -1;
            }
            size = std::min(size, budget);
            budget -= size;
        } else if (Fails(Call::Write)) {
            return -1;
        }
        return FileCalls::Write(file, data, size);
    }
    int Sync(int file) override { return Fails(Call::Sync) ? -1 : FileCalls::Sync(file); }
    int Close(int file) override {
        if (Fails(Call::Close)) {
            FileCalls::Close(file);  // Linux closes it all the same
            errno = error;
            return -1;
        }
        return FileCalls::Close(file);
    }
    int Rename(const char* from, const char* to) override {
        return Fails(Call::Rename) ? -1 : FileCalls::Rename(from, to);
    }

private:
    bool Fails(Call call) {
        if (call != failing || counts_[static_cast<int>(call)]++ != which) return false;
        hit = true;
        errno = error;
        return true;
    }
    int counts_[static_cast<int>(Call::Count)] = {};
};

// --- The folders ---------------------------------------------------------------

struct Folders {
    fs::path base, keil, installer;
    Folders() {
        const char* shm = "/dev/shm";
        base = fs::path(access(shm, W_OK) == 0 ? shm : "/tmp") / ("zelkar_drive_install_" + std::to_string(getpid()));
        keil = base / "Keil";
        installer = base / "Zelkar Drive";
        fs::create_directories(installer);
        std::ofstream(installer / "ZELKAR.dll") << "new driver";
    }
    ~Folders() {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct FileState {
    std::string contents;
    fs::perms mode;
    bool operator==(const FileState& other) const { return contents == other.contents && mode == other.mode; }
};
using Snapshot = std::map<std::string, FileState>;

// Every file below the folder, with its bytes and mode.
Snapshot Take(const fs::path& folder) {
    Snapshot files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_directory()) continue;
        files[fs::relative(entry.path(), folder).string()] = {ReadFile(entry.path()), entry.status().permissions()};
    }
    return files;
}

// --- The file ------------------------------------------------------------------

std::string Utf16Bytes(const std::string& utf8, bool little) {
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t unit : zelkar::installer::Utf16(utf8)) {
        const auto low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        bytes += little ? low : high;
        bytes += little ? high : low;
    }
    return bytes;
}

std::string TakenSlots(int count) {
    if (count == 0) return {};
    std::string text = "[C51]\r\n";
    for (int n = 0; n < count; ++n) text += "TDRV" + std::to_string(n) + "=BIN\\D" + std::to_string(n) + ".DLL\r\n";
    return text;
}

const char16_t* MessageOf(InstallResult result) {
    namespace texts = zelkar::installer::texts;
    switch (result) {
        case InstallResult::NoFolder: return texts::kPickFolderFirst;
        case InstallResult::DriverCopyFailed: return texts::kDriverCopyFailed;
        case InstallResult::DatabaseCopyFailed: return texts::kDatabaseCopyFailed;
        case InstallResult::ProfileWriteFailed: return texts::kProfileWriteFailed;
        case InstallResult::Installed: return texts::kInstalled;
    }
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    static Folders folders;
    const unsigned encoding = data[0] % 5;
    const bool noProfile = (data[0] & 0x08) != 0, noBin = (data[0] & 0x10) != 0, noDatabase = (data[0] & 0x20) != 0;
    const unsigned failure = data[1] % 8;
    constexpr int kErrors[] = {EIO, ENOSPC, EACCES, EFBIG, EINTR, EROFS};
    const int error = kErrors[(data[1] >> 3) % 6];
    const bool older = (data[3] & 1) != 0;
    const int slotsChoice = data[3] >> 2;
    // Thousands of keys make an input slow: a few plans only.
    const int taken = slotsChoice == 63 ? kSlots - (data[2] & 1) : slotsChoice == 62 ? 1000 : slotsChoice;
    const std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);

    std::string file;
    switch (encoding) {
        case 0: file = TakenSlots(taken) + text; break;
        case 1: file = Utf16Bytes(TakenSlots(taken) + text, true); break;
        case 2: file = Utf16Bytes(TakenSlots(taken) + text, false); break;
        case 3: file = "\xFF\xFE" + text; break;
        default: file = "\xFE\xFF" + text; break;
    }

    // The Keil folder as the plan has it.
    std::error_code ignored;
    fs::remove_all(folders.keil, ignored);
    fs::create_directories(folders.keil / "UV4");
    if (!noBin) fs::create_directories(folders.keil / "C51" / "BIN");
    if (!noProfile) {
        std::ofstream(folders.keil / "TOOLS.INI", std::ios::binary) << file;
        fs::permissions(folders.keil / "TOOLS.INI", (data[3] & 2) != 0 ? fs::perms(0640) : fs::perms(0644));
    }
    if (older) {
        if (!noBin) std::ofstream(folders.keil / "C51/BIN/ZELKAR.dll") << "old driver";
        std::ofstream(folders.keil / "UV4/VEDI4.cdb") << "old database";
    }
    if (noDatabase) {
        fs::remove(folders.installer / "VEDI4.cdb", ignored);
    } else {
        std::ofstream(folders.installer / "VEDI4.cdb") << "new database";
    }
    const Snapshot before = Take(folders.keil);

    PlannedCalls calls;
    calls.failing = failure == 0   ? Call::Count
                    : failure == 1 ? Call::Open
                    : failure == 2 ? Call::Read
                    : failure <= 4 ? Call::Write
                    : failure == 5 ? Call::Sync
                    : failure == 6 ? Call::Close
                                   : Call::Rename;
    calls.fullDisk = failure == 4;
    calls.which = data[2] % 16;
    calls.budget = std::size_t{data[2]} * 64;
    calls.error = error;
    zelkar::installer::PosixInstallSystem system(calls);
    const zelkar::installer::InstallOutcome outcome =
        zelkar::installer::InstallDriver(system, Windows(folders.keil), Windows(folders.installer));
    if (outcome.message != MessageOf(outcome.result)) Fail("the message is not the outcome's");
    if (calls.profileReads > 1) Fail("TOOLS.INI was read more than once");
    const Snapshot after = Take(folders.keil);

    const std::optional<std::string> decoded = noProfile ? std::optional<std::string>("") : ModelDecode(file);
    const std::vector<ModelSection> model = ModelLoad(decoded.value_or(""));
    const bool writable = decoded && HasFreeSlots(ModelTableOf(model));

    if (!outcome.Succeeded()) {
        const bool explained = calls.hit || (outcome.result == InstallResult::ProfileWriteFailed && !writable) ||
                               (outcome.result == InstallResult::DriverCopyFailed && noBin) ||
                               (outcome.result == InstallResult::DatabaseCopyFailed && noDatabase);
        if (!explained) Fail("an installation failed for no reason:", std::to_string(static_cast<int>(outcome.result)));
        Snapshot expected = before;
        if (outcome.result == InstallResult::DatabaseCopyFailed) {
            // The driver copy stays when the database cannot follow it.
            const auto driver = after.find("C51/BIN/ZELKAR.dll");
            if (driver == after.end() || driver->second.contents != "new driver") Fail("the driver copy is gone");
            expected["C51/BIN/ZELKAR.dll"] = driver->second;
        }
        if (after != expected) Fail("a failed installation changed the Keil folder");
        return 0;
    }

    if (!writable || noBin || noDatabase) Fail("installed what could not be installed");
    const std::string written = ReadFile(folders.keil / "TOOLS.INI");
    if (!noProfile && file.compare(0, 2, "\xFF\xFE") == 0 && written.compare(0, 2, "\xFF\xFE") != 0) {
        Fail("a little-endian UTF-16 file lost its encoding");
    }
    if (!noProfile && file.compare(0, 2, "\xFE\xFF") == 0 && written.compare(0, 2, "\xFE\xFF") != 0) {
        Fail("a big-endian UTF-16 file lost its encoding");
    }
    const std::optional<std::string> writtenText = ModelDecode(written);
    if (!writtenText) Fail("the written TOOLS.INI holds no text");
    CheckInstalled("drive_install_fuzzer", model, ModelLoad(*writtenText));

    Snapshot expected = before;
    expected["C51/BIN/ZELKAR.dll"] = {"new driver", before.count("C51/BIN/ZELKAR.dll") != 0
                                                        ? before.at("C51/BIN/ZELKAR.dll").mode
                                                        : fs::status(folders.installer / "ZELKAR.dll").permissions()};
    expected["UV4/VEDI4.cdb"] = {"new database", before.count("UV4/VEDI4.cdb") != 0
                                                     ? before.at("UV4/VEDI4.cdb").mode
                                                     : fs::status(folders.installer / "VEDI4.cdb").permissions()};
    const fs::perms newFileMode = fs::perms(0666 & ~[] {
        const mode_t mask = umask(0);
        umask(mask);
        return mask;
    }());
    expected["TOOLS.INI"] = {written, noProfile ? newFileMode : before.at("TOOLS.INI").mode};
    if (after != expected) Fail("the installation left the Keil folder otherwise than installed");

    // A second run finds its own entries and changes nothing (not checked
    // on thousands of keys, for speed).
    if (taken >= 1000) return 0;
    zelkar::installer::PosixInstallSystem again;
    if (!zelkar::installer::InstallDriver(again, Windows(folders.keil), Windows(folders.installer)).Succeeded()) {
        Fail("a second installation failed");
    }
    if (Take(folders.keil) != after) Fail("a second installation changed the Keil folder");
    return 0;
}
