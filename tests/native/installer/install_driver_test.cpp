// Installing into a Keil folder: the copies, the free-key search in
// TOOLS.INI, and every failure with what it leaves behind.
#include "installer/driver_install.h"
#include "installer/installer_texts.h"
#include "installer/posix/posix_install_system.h"
#include "tests/native/installer/keil_folder.h"

namespace zelkar::installer {
namespace {

using InstallTest = testing::KeilFolder;
namespace fs = std::filesystem;

constexpr char kDriver[] = "BIN\\ZELKAR.dll(\"ZELKAR\")";
constexpr char kDatabase[] = "UV4\\VEDI4.cdb(\"QX Custom Data Base\")";

// The key lines of a TOOLS.INI as "KEY=value", in file order.
std::vector<std::string> Lines(const std::string& text) {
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
    InstallOutcome Install() { return InstallDriver(system, Windows(keil), Windows(from)); }
    PosixInstallSystem system;
};

TEST_F(Installing, AMissingToolsIniIsMadeWithTheFirstKeys) {
    const InstallOutcome outcome = Install();
    EXPECT_TRUE(outcome.Succeeded());
    EXPECT_EQ(Utf8(outcome.message), "安装完成！");
    EXPECT_EQ(Read(keil / "C51/BIN/ZELKAR.dll"), "driver v2");
    EXPECT_EQ(Read(keil / "UV4/VEDI4.cdb"), "database v2");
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
    const std::string full =
        "[C51]\r\nTDRV0=A\r\nTDRV1=B\r\nTDRV2=C\r\nTDRV3=D\r\nTDRV4=E\r\nTDRV5=F\r\nTDRV6=G\r\nTDRV7=H\r\n";
    const std::string d = kDriver;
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
        Write(keil / "TOOLS.INI", c.before);
        ASSERT_TRUE(Install().Succeeded()) << c.what;
        std::vector<std::string> lines = Lines(Tools());
        lines.resize(lines.size() - 2);  // the UV2 section added after it
        EXPECT_EQ(lines, c.after) << c.what;
    }
}

TEST_F(Installing, ASecondRunAddsNothingAndOverwritesTheFiles) {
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
    Write(from / "ZELKAR.dll", "driver v3");
    ASSERT_TRUE(Install().Succeeded());
    EXPECT_EQ(Tools(), first);
    EXPECT_EQ(Read(keil / "C51/BIN/ZELKAR.dll"), "driver v3");
}

TEST_F(Installing, NothingPickedYet) {
    const InstallOutcome outcome = InstallDriver(system, u"", Windows(from));
    EXPECT_EQ(outcome.result, InstallResult::NoFolder);
    EXPECT_EQ(Utf8(outcome.message), "请选择Keil的安装路径!");
}

TEST_F(Installing, AFolderWithoutC51BinChangesNothing) {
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
    EXPECT_TRUE(fs::exists(keil / "C51/BIN/ZELKAR.dll"));
    EXPECT_FALSE(fs::exists(keil / "TOOLS.INI"));
}

TEST_F(Installing, AToolsIniThatCannotBeWrittenIsNoInstallation) {
    fs::create_directory(keil / "TOOLS.INI");  // not even root can write it
    const InstallOutcome outcome = Install();
    EXPECT_EQ(outcome.result, InstallResult::ProfileWriteFailed);
    EXPECT_EQ(Utf8(outcome.message), "写入TOOLS.INI失败，安装失败!");
}

// The driver's key is written, the database's is not.
class FailingDatabaseWrite final : public InstallSystem {
public:
    bool CopyFileOver(const std::u16string& a, const std::u16string& b) override { return real.CopyFileOver(a, b); }
    std::u16string ReadProfileEntry(const std::u16string& s, const std::u16string& k,
                                    const std::u16string& p) override {
        return real.ReadProfileEntry(s, k, p);
    }
    bool WriteProfileEntry(const std::u16string& s, const std::u16string& k, const std::u16string& v,
                           const std::u16string& p) override {
        return s != u"UV2" && real.WriteProfileEntry(s, k, v, p);
    }
    PosixInstallSystem real;
};

TEST_F(Installing, ASecondWriteThatFailsIsReportedToo) {
    FailingDatabaseWrite failing;
    const InstallOutcome outcome = InstallDriver(failing, Windows(keil), Windows(from));
    EXPECT_EQ(outcome.result, InstallResult::ProfileWriteFailed);
}

TEST_F(Installing, PathsAreFoundWithoutRegardToLetterCase) {
    fs::remove_all(keil / "C51");
    fs::remove_all(keil / "UV4");
    fs::create_directories(keil / "c51" / "bin");
    fs::create_directories(keil / "uv4");
    Write(keil / "tools.ini", "[C51]\r\nTDRV0=A\r\n");
    ASSERT_TRUE(Install().Succeeded());
    EXPECT_EQ(Read(keil / "c51/bin/ZELKAR.dll"), "driver v2");
    EXPECT_EQ(Read(keil / "uv4/VEDI4.cdb"), "database v2");
    EXPECT_NE(Read(keil / "tools.ini").find("TDRV1="), std::string::npos);
    EXPECT_FALSE(fs::exists(keil / "TOOLS.INI"));
}

TEST(ProgramPath, FolderAndName) {
    EXPECT_EQ(FolderOf(u"C:\\Tools\\Zelkar Drive.exe"), u"C:\\Tools");
    EXPECT_EQ(FolderOf(u"Zelkar Drive.exe"), u"");
    EXPECT_EQ(ProgramNameOf(u"C:\\Tools\\Zelkar Drive.exe"), u"Zelkar Drive");
}

}  // namespace
}  // namespace zelkar::installer
