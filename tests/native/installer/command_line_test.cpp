// zelkar-drive, the command-line form: the same steps, its messages in
// UTF-8, and an exit code people can script with.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "tests/native/installer/keil_folder.h"

namespace zelkar::installer {
namespace {

using CommandLineTest = testing::KeilFolder;
namespace fs = std::filesystem;

struct Finished {
    int status;
    std::string output;  // standard output and error
};

// Runs zelkar-drive with the arguments; with fileLimit, no file it writes
// may grow past that many bytes (RLIMIT_FSIZE, with SIGXFSZ ignored so that
// the write fails with EFBIG), as on a full disk.
Finished Command(const std::vector<std::string>& arguments, std::optional<rlim_t> fileLimit = std::nullopt) {
    Finished run{-1, {}};
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return run;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], 1);
        dup2(pipeEnds[1], 2);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        if (fileLimit) {
            const rlimit limit{*fileLimit, *fileLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, SIG_IGN);
        }
        std::vector<char*> argv{const_cast<char*>(ZELKAR_DRIVE_CLI)};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(ZELKAR_DRIVE_CLI, argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    char buffer[512];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        run.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child) run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A text as a UTF-16 file, its byte-order mark first.
std::string Utf16File(const std::string& utf8, bool littleEndian) {
    std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t unit : Utf16(utf8)) {
        const auto low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        bytes += littleEndian ? low : high;
        bytes += littleEndian ? high : low;
    }
    return bytes;
}

TEST_F(CommandLineTest, InstallsIntoTheKeilFolder) {
    const Finished run = Command({"install", keil.string() + "/", "--from", from.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "安装完成！\n");
    EXPECT_EQ(Read(keil / "C51/BIN/ZELKAR.dll"), "driver v2");
    EXPECT_NE(Tools().find("TDRV0=BIN\\ZELKAR.dll(\"ZELKAR\")"), std::string::npos);
}

TEST_F(CommandLineTest, AFailureSaysWhyAndExitsNonZero) {
    const Finished run = Command({"install", (root / "not-keil").string(), "--from", from.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "缺少ZELKAR.dll文件或选择的Keil安装路径不正确，安装失败!\n");
}

TEST_F(CommandLineTest, WrongUsageShowsHowToCallIt) {
    const std::vector<std::vector<std::string>> cases = {
        {}, {"remove", "x"}, {"install"}, {"install", "x", "--from"}, {"install", "--frm", "x"}};
    for (const std::vector<std::string>& arguments : cases) {
        const Finished run = Command(arguments);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(arguments);
        EXPECT_NE(run.output.find("usage: zelkar-drive install KEIL-FOLDER"), std::string::npos)
            << ::testing::PrintToString(arguments);
    }
}

// "install --help" once took --help for the Keil folder.
TEST_F(CommandLineTest, HelpIsShownWhereverItIsAskedFor) {
    const std::vector<std::vector<std::string>> cases = {{"--help"},
                                                         {"-h"},
                                                         {"install", "--help"},
                                                         {"install", keil.string(), "--help"},
                                                         {"install", "-h", "--from", "x"}};
    for (const std::vector<std::string>& arguments : cases) {
        const Finished run = Command(arguments);
        EXPECT_EQ(run.status, 0) << ::testing::PrintToString(arguments);
        EXPECT_EQ(run.output.rfind("usage: zelkar-drive install KEIL-FOLDER", 0), 0u)
            << ::testing::PrintToString(arguments) << run.output;
        EXPECT_FALSE(fs::exists(keil / "C51/BIN/ZELKAR.dll")) << ::testing::PrintToString(arguments);
    }
    EXPECT_EQ(Command({"install", "--from", from.string(), "--", keil.string()}).status, 0)
        << "after --, a folder is a folder";
}

// On a full disk the 8,192-byte TOOLS.INI, rewritten in place, came back cut
// mid-line with its tail lost.
TEST_F(CommandLineTest, AFullDiskLeavesToolsIniWhole) {
    const std::string before = LargeToolsIni(8192);
    Write(keil / "TOOLS.INI", before);
    const Finished run = Command({"install", keil.string(), "--from", from.string()}, 4096);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "写入TOOLS.INI失败，安装失败!\n");
    EXPECT_EQ(Tools(), before);
    EXPECT_EQ(KeilFiles(), std::vector<std::string>{"TOOLS.INI"}) << "the copies are taken back";
}

// The profile functions read and write a file with a UTF-16 byte-order
// mark as UTF-16. Such a file used to get 8-bit lines appended, and its new
// TDRV0 collided with the entry it could not see.
TEST_F(CommandLineTest, AUtf16ToolsIniIsEditedInUtf16) {
    const std::string before =
        ";测试\r\n[UV2]\r\nORGANIZATION=\"Zelkar\"\r\n\r\n[C51]\r\nTDRV0=BIN\\MON51.DLL (\"Monitor\")\r\n";
    const std::string after =
        ";测试\r\n[UV2]\r\nORGANIZATION=\"Zelkar\"\r\nCDB0=UV4\\VEDI4.cdb(\"QX Custom Data Base\")\r\n\r\n[C51]\r\n"
        "TDRV0=BIN\\MON51.DLL (\"Monitor\")\r\nTDRV1=BIN\\ZELKAR.dll(\"ZELKAR\")\r\n";
    for (const bool littleEndian : {true, false}) {
        Write(keil / "TOOLS.INI", Utf16File(before, littleEndian));
        for (const char* run : {"first", "second"}) {
            const Finished install = Command({"install", keil.string(), "--from", from.string()});
            EXPECT_EQ(install.status, 0) << littleEndian << run;
            EXPECT_EQ(Tools(), Utf16File(after, littleEndian)) << littleEndian << run;
        }
    }
    // An odd number of bytes after the mark is no UTF-16 text: left alone.
    const std::string odd = Utf16File(before, true) + "x";
    Write(keil / "TOOLS.INI", odd);
    const Finished install = Command({"install", keil.string(), "--from", from.string()});
    EXPECT_EQ(install.status, 1);
    EXPECT_EQ(install.output, "写入TOOLS.INI失败，安装失败!\n");
    EXPECT_EQ(Tools(), odd);
}

}  // namespace
}  // namespace zelkar::installer
