// The Linux error log: one file under the user's state folder, appended a
// line at a time; a log that cannot be written is skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/posix/posix_platform.h"

namespace zelkar {
namespace {

class ErrorLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("zelkar-log-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        setenv("XDG_STATE_HOME", folder.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_STATE_HOME");
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
};

TEST_F(ErrorLogTest, LinesAreAppendedToTheStateFolderFile) {
    PosixPlatform platform;
    EXPECT_EQ(ErrorLogPath(), (folder / "zelkar/outError.txt").string());
    platform.appendErrorLog("InitTarget error \r\n");
    platform.appendErrorLog("ReadPC error! ReadFile\r\n");
    std::ifstream file(folder / "zelkar/outError.txt", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "InitTarget error \r\nReadPC error! ReadFile\r\n");
}

TEST_F(ErrorLogTest, AnUnwritableLogIsSkipped) {
    std::ofstream(folder.string());  // a file where the folder should be
    PosixPlatform platform;
    platform.appendErrorLog("lost\r\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(folder));
}

}  // namespace
}  // namespace zelkar
