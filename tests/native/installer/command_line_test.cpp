// zelkar-drive, the command-line form: the same steps, its messages in
// UTF-8, and an exit code people can script with.
#include <sys/wait.h>

#include <cstdio>

#include "tests/native/installer/keil_folder.h"

namespace zelkar::installer {
namespace {

using CommandLineTest = testing::KeilFolder;

struct Finished {
    int status;
    std::string output;
};

Finished Command(const std::string& arguments) {
    const std::string command = std::string(ZELKAR_DRIVE_CLI) + " " + arguments + " 2>&1";
    Finished run{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST_F(CommandLineTest, InstallsIntoTheKeilFolder) {
    const Finished run = Command("install '" + keil.string() + "/' --from '" + from.string() + "'");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "安装完成！\n");
    EXPECT_EQ(Read(keil / "C51/BIN/ZELKAR.dll"), "driver v2");
    EXPECT_NE(Tools().find("TDRV0=BIN\\ZELKAR.dll(\"ZELKAR\")"), std::string::npos);
}

TEST_F(CommandLineTest, AFailureSaysWhyAndExitsNonZero) {
    const Finished run = Command("install '" + (root / "not-keil").string() + "' --from '" + from.string() + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "缺少ZELKAR.dll文件或选择的Keil安装路径不正确，安装失败!\n");
}

TEST_F(CommandLineTest, WrongUsageShowsHowToCallIt) {
    for (const char* arguments : {"", "remove x", "install", "install x --from"}) {
        const Finished run = Command(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_NE(run.output.find("usage: zelkar-drive install KEIL-FOLDER"), std::string::npos) << arguments;
    }
}

}  // namespace
}  // namespace zelkar::installer
