// Installing into a Keil folder: the copies, the free-key search in
// TOOLS.INI, and every failure with what it leaves behind.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <utility>

#include "installer/driver_install.h"
#include "installer/installer_texts.h"
#include "installer/posix/posix_install_system.h"
#include "tests/native/installer/keil_folder.h"

namespace zelkar::installer {
namespace {

using InstallTest = testing::KeilFolder;
namespace fs = std::filesystem;

// Spelled out in full, so the tests compare the file with fixed text: the key's value is
// BIN\ZELKAR.dll("ZELKAR"), one backslash and two quotes. A change to the value the installer
// writes fails here.
constexpr char kDriver[] = "BIN\\ZELKAR.dll(\"ZELKAR\")";
constexpr char kDatabase[] = "UV4\\VEDI4.cdb(\"QX Custom Data Base\")";

// The key lines of a TOOLS.INI as "KEY=value", in file order.
std::vector<std::string> Lines(const std::string& text) {
    // Splits at each \n and drops one \r before it, so "[C51]\r\nTDRV0=A\r\n" gives two elements.
    // Section headings and blank lines stay in the list, and a final line end adds no empty
    // element.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class Installing : public InstallTest {
protected:
    // Runs the whole installation from the fixture's source folder into its Keil folder through
    // the real file system. InstallDriver takes UTF-16 paths, hence the conversions. Tests that
    // need a fault build their own InstallSystem and call InstallDriver directly.
    InstallOutcome Install() { return InstallDriver(system, Windows(keil), Windows(from)); }
    PosixInstallSystem system;
};

TEST_F(Installing, AMissingToolsIniIsMadeWithTheFirstKeys) {
    const InstallOutcome outcome = Install();
    EXPECT_TRUE(outcome.Succeeded());
    EXPECT_EQ(Utf8(outcome.message), "安装完成！");
    EXPECT_EQ(Read(keil / "C51/BIN/ZELKAR.dll"), "driver v2");
    EXPECT_EQ(Read(keil / "UV4/VEDI4.cdb"), "database v2");
    // The comparison is exact: C51 comes first, UV2 follows with no blank line between them, and
    // both numberings start at 0.
    EXPECT_EQ(Lines(Tools()), (std::vector<std::string>{"[C51]", std::string("TDRV0=") + kDriver, "[UV2]",
                                                        std::string("CDB0=") + kDatabase}));
}

// Each case: TOOLS.INI before, and the key lines of section C51 after.
TEST_F(Installing, TheDriverTakesTheFirstFreeKeyOrItsOwn) {
    struct Case {
        const char* what;
        std::string before;
        std::vector<std::string> after;
    };
    // TDRV0 to TDRV7 are all taken, so the first free number is 8.
    const std::string full =
        "[C51]\r\nTDRV0=A\r\nTDRV1=B\r\nTDRV2=C\r\nTDRV3=D\r\nTDRV4=E\r\nTDRV5=F\r\nTDRV6=G\r\nTDRV7=H\r\n";
    const std::string d = kDriver;
    // The search takes the lowest number whose key is missing, empty or already holds exactly the
    // driver's text. In the gap case TDRV0 and TDRV1 are taken and TDRV2 is missing, so it stops
    // there and never gets to its own entry at TDRV3. The new line goes to the end of the section,
    // which is why TDRV2 stands after TDRV3.
    const Case cases[] = {
        {"a full list gets the next key",
         full,
         {"[C51]", "TDRV0=A", "TDRV1=B", "TDRV2=C", "TDRV3=D", "TDRV4=E", "TDRV5=F", "TDRV6=G", "TDRV7=H",
          "TDRV8=" + d}},
        {"a gap is filled first, even with the driver further on",
         "[C51]\r\nTDRV0=A\r\nTDRV1=B\r\nTDRV3=" + d + "\r\n",
         {"[C51]", "TDRV0=A", "TDRV1=B", "TDRV3=" + d, "TDRV2=" + d}},
        {"an empty key is free",
         "[C51]\r\nTDRV0=A\r\nTDRV1=\r\nTDRV2=C\r\n",
         {"[C51]", "TDRV0=A", "TDRV1=" + d, "TDRV2=C"}},
        {"a listed driver is rewritten in place",
         "[C51]\r\nTDRV0=A\r\nTDRV1=" + d + "\r\nTDRV2=C\r\n",
         {"[C51]", "TDRV0=A", "TDRV1=" + d, "TDRV2=C"}},
        {"letter case makes another entry",
         "[C51]\r\nTDRV0=bin\\zelkar.dll(\"ZELKAR\")\r\n",
         {"[C51]", "TDRV0=bin\\zelkar.dll(\"ZELKAR\")", "TDRV1=" + d}},
        {"section and key names match without regard to case",
         "[c51]\r\ntdrv0=A\r\n",
         {"[c51]", "tdrv0=A", "TDRV1=" + d}},
        // Found by the fuzzer: the section was missed, and a second [C51]
        // that Keil never reads was added at the end.
        {"a UTF-8 byte-order mark before the section",
         "\xEF\xBB\xBF[C51]\r\nTDRV0=A\r\n",
         {"\xEF\xBB\xBF[C51]", "TDRV0=A", "TDRV1=" + d}},
        // Found by the fuzzer: an overlong form of '"' (C0 A2) read as the
        // driver's own entry, which was then overwritten.
        {"bytes that only a loose UTF-8 reading takes for the driver's entry",
         "[C51]\r\nTDRV0=BIN\\ZELKAR.dll(\"ZELKAR\xC0\xA2)\r\n",
         {"[C51]", "TDRV0=BIN\\ZELKAR.dll(\"ZELKAR\xC0\xA2)", "TDRV1=" + d}},
    };
    for (const Case& c : cases) {
        // Replaces what the case before left in TOOLS.INI. The copied driver and database stay in
        // the folder from one case to the next, and each run copies over them.
        Write(keil / "TOOLS.INI", c.before);
        // An assertion rather than an expectation: the cut below counts on the two lines that a
        // successful run adds.
        ASSERT_TRUE(Install().Succeeded()) << c.what;
        std::vector<std::string> lines = Lines(Tools());
        // No case has a UV2 section of its own, so the run appends exactly two lines, the heading
        // and CDB0. The full list goes from 9 lines to 12 and is compared as 10.
        lines.resize(lines.size() - 2);  // the UV2 section added after it
        EXPECT_EQ(lines, c.after) << c.what;
    }
}

TEST_F(Installing, ASecondRunAddsNothingAndOverwritesTheFiles) {
    // UV2 stands before C51 and ARM comes last, so both new keys have to go into the middle of the
    // file, ahead of the blank line that closes their section.
    Write(keil / "TOOLS.INI",
          "[UV2]\r\nORGANIZATION=\"Zelkar\"\r\n\r\n[C51]\r\nPATH=\"C:\\Keil_v5\\C51\\\"\r\nTDRV0=BIN\\MON51.DLL "
          "(\"Monitor\")\r\n\r\n[ARM]\r\nPATH=x\r\n");
    ASSERT_TRUE(Install().Succeeded());
    const std::string first = Tools();
    EXPECT_EQ(first,
              "[UV2]\r\nORGANIZATION=\"Zelkar\"\r\nCDB0=" + std::string(kDatabase) +
                  "\r\n\r\n[C51]\r\nPATH=\"C:\\Keil_v5\\C51\\\"\r\nTDRV0=BIN\\MON51.DLL (\"Monitor\")\r\nTDRV1=" +
                  kDriver + "\r\n\r\n[ARM]\r\nPATH=x\r\n")
        << "each key after its section's last line, every other line as it was";
    // New source text tells the second copy from the first. TOOLS.INI must not change, because the
    // search stops at TDRV1, which now holds the driver's own entry.
    Write(from / "ZELKAR.dll", "driver v3");
    ASSERT_TRUE(Install().Succeeded());
    EXPECT_EQ(Tools(), first);
    EXPECT_EQ(Read(keil / "C51/BIN/ZELKAR.dll"), "driver v3");
}

TEST_F(Installing, NothingPickedYet) {
    // The empty path is refused by InstallDriver itself, so a caller gets this result and message
    // without checking the path first.
    const InstallOutcome outcome = InstallDriver(system, u"", Windows(from));
    EXPECT_EQ(outcome.result, InstallResult::NoFolder);
    EXPECT_EQ(Utf8(outcome.message), "请选择Keil的安装路径!");
}

TEST_F(Installing, AFolderWithoutC51BinChangesNothing) {
    // Takes away the driver's target folder but leaves UV4, so the database could still be copied.
    // That it is not there afterwards shows that the driver goes first and that its failure ends
    // the run.
    fs::remove_all(keil / "C51");
    Write(keil / "TOOLS.INI", "[C51]\r\n");
    const InstallOutcome outcome = Install();
    EXPECT_EQ(outcome.result, InstallResult::DriverCopyFailed);
    EXPECT_EQ(Utf8(outcome.message), "缺少ZELKAR.dll文件或选择的Keil安装路径不正确，安装失败!");
    EXPECT_FALSE(fs::exists(keil / "UV4/VEDI4.cdb"));
    EXPECT_EQ(Tools(), "[C51]\r\n");
}

TEST_F(Installing, AMissingDatabaseKeepsTheDriverCopyAndLeavesTheProfile) {
    fs::remove(from / "VEDI4.cdb");
    const InstallOutcome outcome = Install();
    EXPECT_EQ(outcome.result, InstallResult::DatabaseCopyFailed);
    EXPECT_EQ(Utf8(outcome.message), "缺少VEDI4.cdb文件或选择的Keil安装路径不正确，安装失败!");
    // A failed database copy does not take the driver copy back, unlike a failed write of
    // TOOLS.INI, which undoes both copies.
    EXPECT_TRUE(fs::exists(keil / "C51/BIN/ZELKAR.dll"));
    EXPECT_FALSE(fs::exists(keil / "TOOLS.INI"));
}

TEST_F(Installing, AToolsIniThatCannotBeWrittenIsNoInstallation) {
    fs::create_directory(keil / "TOOLS.INI");  // not even root can write it
    const InstallOutcome outcome = Install();
    EXPECT_EQ(outcome.result, InstallResult::ProfileWriteFailed);
    EXPECT_EQ(Utf8(outcome.message), "写入TOOLS.INI失败，安装失败!");
    EXPECT_FALSE(fs::exists(keil / "C51/BIN/ZELKAR.dll")) << "nothing is copied for a profile that cannot be written";
}

// The driver's key is written, the database's is not.
class FailingDatabaseWrite final : public InstallSystem {
public:
    // Passes everything on to the real profile, but refuses to save once a value has been set in
    // section UV2. A save made with only the driver's key set would still go through and leave a
    // TOOLS.INI behind, which is what the test below looks for.
    class Entries final : public Profile {
    public:
        // Takes over the real profile, which lives as long as this wrapper.
        explicit Entries(std::unique_ptr<Profile> real) : real_(std::move(real)) {}
        std::u16string Read(const std::u16string& s, const std::u16string& k) override { return real_->Read(s, k); }
        void Set(const std::u16string& s, const std::u16string& k, const std::u16string& v) override {
            // Stays true once set, whatever sections are written afterwards.
            database_ = database_ || s == u"UV2";
            real_->Set(s, k, v);
        }
        // The flag is tested first, so after a UV2 entry the real Save is not called and the file
        // on disk is not touched.
        bool Save() override { return !database_ && real_->Save(); }

    private:
        std::unique_ptr<Profile> real_;
        bool database_ = false;
    };
    bool CopyFileOver(const std::u16string& a, const std::u16string& b) override { return real.CopyFileOver(a, b); }
    bool MoveFileOver(const std::u16string& a, const std::u16string& b) override { return real.MoveFileOver(a, b); }
    bool RemoveFile(const std::u16string& p) override { return real.RemoveFile(p); }
    bool FileExists(const std::u16string& p) override { return real.FileExists(p); }
    std::unique_ptr<Profile> OpenProfile(const std::u16string& p) override {
        return std::make_unique<Entries>(real.OpenProfile(p));
    }
    PosixInstallSystem real;
};

TEST_F(Installing, ASecondWriteThatFailsIsReportedToo) {
    FailingDatabaseWrite failing;
    const InstallOutcome outcome = InstallDriver(failing, Windows(keil), Windows(from));
    EXPECT_EQ(outcome.result, InstallResult::ProfileWriteFailed);
    EXPECT_FALSE(fs::exists(keil / "TOOLS.INI")) << "the driver's key is not written alone";
}

// The file calls of the Linux system, failing as told on the files whose
// path holds "TOOLS.INI" (the profile and the file its new text goes to),
// and counting how often the profile is read and replaced.
class ToolsIniCalls final : public FileCalls {
public:
    // One fault at a time. With Nothing, each call goes through and the object only counts.
    enum class Failing { Nothing, Opening, Reading, Writing, Syncing, Renaming };
    Failing failing = Failing::Nothing;
    // What errno holds after a call that is made to fail.
    int error = EIO;
    // Used only with Writing, and shared by all writes to profile files: it is a total for the
    // object, not a limit per call.
    std::size_t writable = 0;  // bytes that go before the writes fail
    // reads counts read-only opens of the profile, not calls of Read; replacements counts renames
    // onto TOOLS.INI, those that fail included.
    int reads = 0, replacements = 0;

    int Open(const char* path, int flags, mode_t mode) override {
        const bool profile = IsProfile(path);
        // O_RDONLY is 0 on Linux and cannot be tested as a bit, so the access mode is masked out
        // first. Other flags, such as O_CLOEXEC, then make no difference.
        const bool reading = (flags & O_ACCMODE) == O_RDONLY;
        // Counted before the fault is applied, so an open that fails counts as well.
        if (profile && reading) ++reads;
        if (profile && reading && failing == Failing::Opening) return Fail();
        const int file = FileCalls::Open(path, flags, mode);
        // Read, Write and Sync are given only a descriptor, so the ones that belong to the profile
        // are remembered here.
        if (file >= 0 && profile) profileFiles_.insert(file);
        return file;
    }
    ssize_t Read(int file, void* buffer, std::size_t size) override {
        if (failing == Failing::Reading && profileFiles_.count(file) != 0) return Fail();
        return FileCalls::Read(file, buffer, size);
    }
    ssize_t Write(int file, const void* data, std::size_t size) override {
        if (failing == Failing::Writing && profileFiles_.count(file) != 0) {
            // With writable at 4,096, a call for 8,000 bytes writes 4,096 and returns that short
            // count; the next call fails with the chosen error. At 0 the very first write fails.
            if (writable == 0) return Fail();
            size = std::min(size, writable);
            writable -= size;
        }
        return FileCalls::Write(file, data, size);
    }
    int Sync(int file) override {
        if (failing == Failing::Syncing && profileFiles_.count(file) != 0) return Fail();
        return FileCalls::Sync(file);
    }
    int Close(int file) override {
        // Forgotten before the close, because the system hands out closed numbers again: the next
        // file opened, perhaps a driver copy, would otherwise inherit the profile's faults.
        profileFiles_.erase(file);
        return FileCalls::Close(file);
    }
    int Rename(const char* from, const char* to) override {
        // Looks at the exact name of the target, so moves of the driver and database are neither
        // counted nor failed.
        if (fs::path(to).filename() != "TOOLS.INI") return FileCalls::Rename(from, to);
        ++replacements;
        if (failing == Failing::Renaming) return Fail();
        return FileCalls::Rename(from, to);
    }

private:
    // Searches the whole path, which also catches a temporary file named after TOOLS.INI. Letter
    // case counts, so tools.ini is not matched.
    static bool IsProfile(const char* path) { return std::string(path).find("TOOLS.INI") != std::string::npos; }
    // Fails the way the system calls do: -1, with the reason in errno.
    int Fail() const {
        errno = error;
        return -1;
    }
    std::set<int> profileFiles_;
};

// A file that is there but cannot be read was once taken for an empty one
// and written over (648 bytes became 50), and the install reported success.
TEST_F(Installing, AToolsIniThatCannotBeReadIsLeftAlone) {
    const std::string before = LargeToolsIni(648);
    struct Case {
        const char* what;
        ToolsIniCalls::Failing failing;
        int error;
    };
    const Case cases[] = {
        {"it cannot be opened", ToolsIniCalls::Failing::Opening, EACCES},
        {"reading it fails", ToolsIniCalls::Failing::Reading, EIO},
    };
    for (const Case& c : cases) {
        Write(keil / "TOOLS.INI", before);
        // A new object for each case starts without old counts. The install system works through
        // this same object, so it is declared first and outlives it.
        ToolsIniCalls calls;
        calls.failing = c.failing;
        calls.error = c.error;
        PosixInstallSystem failing(calls);
        const InstallOutcome outcome = InstallDriver(failing, Windows(keil), Windows(from));
        EXPECT_EQ(outcome.result, InstallResult::ProfileWriteFailed) << c.what;
        EXPECT_EQ(Utf8(outcome.message), "写入TOOLS.INI失败，安装失败!") << c.what;
        EXPECT_EQ(Tools(), before) << c.what;
        EXPECT_EQ(KeilFiles(), std::vector<std::string>{"TOOLS.INI"}) << c.what << ": nothing is copied";
    }
}

// TOOLS.INI was once opened with truncation and written twice, once per
// entry: on a full disk the 8,192-byte file came back cut mid-line. Now a
// write that fails leaves it whole, and the copies are taken back: a
// driver that TOOLS.INI does not list is no installation.
TEST_F(Installing, AWriteThatFailsLeavesToolsIniAndTheCopiesAsTheyWere) {
    const std::string before = LargeToolsIni(8192);
    struct Case {
        const char* what;
        ToolsIniCalls::Failing failing;
        int error;
        std::size_t writable;
        bool installedBefore;  // an older driver and database are there
    };
    // The write limits stop at half of the old size, at nothing, and at 8,000 bytes, close to the
    // end. The 0 in the Syncing and Renaming rows has no effect, since writable is looked at only
    // for Writing.
    const Case cases[] = {
        {"the disk fills half way", ToolsIniCalls::Failing::Writing, ENOSPC, 4096, false},
        {"the disk is full, over an older installation", ToolsIniCalls::Failing::Writing, ENOSPC, 0, true},
        {"the file is too large for the process", ToolsIniCalls::Failing::Writing, EFBIG, 8000, true},
        {"the flush to the disk fails", ToolsIniCalls::Failing::Syncing, EIO, 0, false},
        {"the rename over it fails", ToolsIniCalls::Failing::Renaming, EACCES, 0, true},
    };
    for (const Case& c : cases) {
        // Each case ends with a successful installation, so the folder is built again from
        // nothing.
        fs::remove_all(keil);
        fs::create_directories(keil / "C51" / "BIN");
        fs::create_directories(keil / "UV4");
        Write(keil / "TOOLS.INI", before);
        // Mode 0640 differs from the 0644 a new file commonly gets. A replacement by rename is a
        // new file, so the check further down would show a mode that was not carried over.
        fs::permissions(keil / "TOOLS.INI", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        if (c.installedBefore) {
            Write(keil / "C51/BIN/ZELKAR.dll", "driver v1");
            Write(keil / "UV4/VEDI4.cdb", "database v1");
        }
        // Holds names only: TOOLS.INI, with the two older copies where the case has them. A
        // temporary or backup file left behind would make the later list differ; the contents are
        // compared separately.
        const std::vector<std::string> files = KeilFiles();
        ToolsIniCalls calls;
        calls.failing = c.failing;
        calls.error = c.error;
        calls.writable = c.writable;
        PosixInstallSystem failing(calls);
        const InstallOutcome outcome = InstallDriver(failing, Windows(keil), Windows(from));
        EXPECT_EQ(outcome.result, InstallResult::ProfileWriteFailed) << c.what;
        EXPECT_EQ(Tools(), before) << c.what;
        EXPECT_EQ(KeilFiles(), files) << c.what << ": only what was there before";
        if (c.installedBefore) {
            EXPECT_EQ(Read(keil / "C51/BIN/ZELKAR.dll"), "driver v1") << c.what;
            EXPECT_EQ(Read(keil / "UV4/VEDI4.cdb"), "database v1") << c.what;
        }

        // Once the disk has room, the same installation goes through: one
        // read, one replacement, the file's mode kept, nothing left aside.
        ToolsIniCalls counting;
        // Runs on the folder just as the failure left it, so it also shows that nothing left there
        // blocks another try.
        PosixInstallSystem working(counting);
        ASSERT_TRUE(InstallDriver(working, Windows(keil), Windows(from)).Succeeded()) << c.what;
        EXPECT_EQ(counting.reads, 1) << c.what;
        EXPECT_EQ(counting.replacements, 1) << c.what;
        EXPECT_EQ(fs::status(keil / "TOOLS.INI").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
            << c.what;
        EXPECT_EQ(KeilFiles(), (std::vector<std::string>{"C51/BIN/ZELKAR.dll", "TOOLS.INI", "UV4/VEDI4.cdb"}))
            << c.what;
        EXPECT_EQ(Read(keil / "C51/BIN/ZELKAR.dll"), "driver v2") << c.what;
        const std::string after = Tools();
        EXPECT_EQ(after.substr(0, 24), before.substr(0, 24)) << c.what;
        // The match runs on through the blank line to the next heading, which pins the key to the
        // end of its section. Numbers 2 and 1 follow from the large file already holding TDRV0,
        // TDRV1 and CDB0.
        EXPECT_NE(after.find("TDRV2=BIN\\ZELKAR.dll(\"ZELKAR\")\r\n\r\n[ARM]"), std::string::npos) << c.what;
        EXPECT_NE(after.find("CDB1=UV4\\VEDI4.cdb(\"QX Custom Data Base\")\r\n\r\n[C51]"), std::string::npos) << c.what;
    }
}

// The free key used to be searched by reading the whole file once per key:
// 10,000 taken TDRVn keys took 41 s to refuse. The file is read once.
TEST_F(Installing, ToolsIniIsReadOnceHoweverManyKeysAreTaken) {
    struct Case {
        int taken;
        bool installed;
    };
    // Numbers run from 0 to kMaxProfileSlots - 1. Were the limit 3, two taken keys would leave
    // TDRV2 free, and three would leave none and the installation would be refused.
    for (const Case c : {Case{kMaxProfileSlots - 1, true}, Case{kMaxProfileSlots, false}}) {
        // Clears the copy the first case made; otherwise the check that nothing is copied would
        // find it. Removing a file that is not there is no error.
        fs::remove(keil / "C51/BIN/ZELKAR.dll");
        std::string before = "[C51]\r\n";
        for (int n = 0; n < c.taken; ++n)
            before += "TDRV" + std::to_string(n) + "=BIN\\D" + std::to_string(n) + ".DLL\r\n";
        Write(keil / "TOOLS.INI", before);
        ToolsIniCalls counting;
        PosixInstallSystem counted(counting);
        const InstallOutcome outcome = InstallDriver(counted, Windows(keil), Windows(from));
        EXPECT_EQ(counting.reads, 1) << c.taken;
        EXPECT_EQ(outcome.Succeeded(), c.installed) << c.taken;
        if (c.installed) {
            // The keys taken are 0 to taken - 1, so the new one has the number taken. The line
            // ends on both sides make the match a whole line.
            EXPECT_NE(Tools().find("\r\nTDRV" + std::to_string(c.taken) + "=" + kDriver + "\r\n"), std::string::npos);
        } else {
            EXPECT_EQ(outcome.result, InstallResult::ProfileWriteFailed);
            EXPECT_EQ(Tools(), before);
            EXPECT_FALSE(fs::exists(keil / "C51/BIN/ZELKAR.dll")) << "nothing is copied when no key is free";
        }
    }
}

TEST_F(Installing, PathsAreFoundWithoutRegardToLetterCase) {
    // Needs a file system that tells letter case apart, as is usual on Linux; elsewhere the last
    // check would find tools.ini under the other spelling.
    fs::remove_all(keil / "C51");
    fs::remove_all(keil / "UV4");
    fs::create_directories(keil / "c51" / "bin");
    fs::create_directories(keil / "uv4");
    Write(keil / "tools.ini", "[C51]\r\nTDRV0=A\r\n");
    ASSERT_TRUE(Install().Succeeded());
    // Existing folders keep their lower-case names, while the new file gets the installer's
    // spelling.
    EXPECT_EQ(Read(keil / "c51/bin/ZELKAR.dll"), "driver v2");
    EXPECT_EQ(Read(keil / "uv4/VEDI4.cdb"), "database v2");
    EXPECT_NE(Read(keil / "tools.ini").find("TDRV1="), std::string::npos);
    EXPECT_FALSE(fs::exists(keil / "TOOLS.INI"));
}

TEST(ProgramPath, FolderAndName) {
    // The folder comes back without its final backslash, and is empty for a bare file name. The
    // program's name loses both folder and extension; the space in it stays.
    EXPECT_EQ(FolderOf(u"C:\\Tools\\Zelkar Drive.exe"), u"C:\\Tools");
    EXPECT_EQ(FolderOf(u"Zelkar Drive.exe"), u"");
    EXPECT_EQ(ProgramNameOf(u"C:\\Tools\\Zelkar Drive.exe"), u"Zelkar Drive");
}

}  // namespace
}  // namespace zelkar::installer
