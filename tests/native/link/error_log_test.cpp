// The Linux error log: one file under the user's state folder, appended a
// line at a time; a log that cannot be written is skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/posix/posix_platform.h"

namespace zelkar {
namespace {

class ErrorLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("zelkar-log-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        if (const char* home = std::getenv("HOME")) savedHome = home;
        setenv("XDG_STATE_HOME", folder.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_STATE_HOME");
        if (savedHome) {
            setenv("HOME", savedHome->c_str(), 1);
        } else {
            unsetenv("HOME");
        }
        std::filesystem::remove_all(folder);
    }
    static std::string Contents(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::filesystem::path folder;
    std::optional<std::string> savedHome;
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

// Without a usable XDG_STATE_HOME (unset, or not an absolute path) the log
// goes under the home folder's .local/state.
TEST_F(ErrorLogTest, WithoutAStateFolderTheLogIsUnderHome) {
    setenv("HOME", folder.c_str(), 1);
    const std::filesystem::path expected = folder / ".local/state/zelkar/outError.txt";
    for (const char* state : {static_cast<const char*>(nullptr), "relative/state", ""}) {
        if (state == nullptr) {
            unsetenv("XDG_STATE_HOME");
        } else {
            setenv("XDG_STATE_HOME", state, 1);
        }
        EXPECT_EQ(ErrorLogPath(), expected.string()) << (state ? state : "unset");
    }
    PosixPlatform platform;
    platform.appendErrorLog("InitTarget error \r\n");
    EXPECT_EQ(Contents(expected), "InitTarget error \r\n");
    EXPECT_FALSE(std::filesystem::exists("relative/state")) << "a relative folder is not used";
}

TEST_F(ErrorLogTest, AnUnwritableLogIsSkipped) {
    std::ofstream(folder.string());  // a file where the folder should be
    PosixPlatform platform;
    platform.appendErrorLog("lost\r\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(folder));
}

}  // namespace
}  // namespace zelkar
