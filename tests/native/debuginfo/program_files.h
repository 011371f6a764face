// The sdcc-built test programs: their files, their debug info, and the
// "// LINE-MARK function [tag]" comments of their sources.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "debuginfo/debug_info.h"

namespace zelkar::tool::testing {

// Finds, reads and loads the sdcc-built programs for the tests, and gives a test a folder of its
// own. The path functions join a program's name to folders that the build passes in as macros; the
// loader and the LINE-MARK scanner build on them. ScratchFolder takes its name from the running
// test, so it can only be made while one runs.
inline std::string ProgramFile(const std::string& name, const std::string& extension) {
    return std::string(ZELKAR_DEBUG_INFO_PROGRAMS) + "/" + name + extension;
}

inline std::string SourceFile(const std::string& name) {
    return std::string(ZELKAR_DEBUG_INFO_SOURCES) + "/" + name + ".c";
}

// A file that cannot be opened gives an empty string, not an error.
inline std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline DebugInfo LoadProgram(const std::string& name) {
    std::string error;
    std::optional<DebugInfo> info = DebugInfo::LoadBeside(ProgramFile(name, ".ihx"), &error);
    EXPECT_TRUE(info) << error;
    return info ? std::move(*info) : DebugInfo();
}

struct LineMark {
    unsigned line;
    std::string function;
    std::string tag;  // "stop", "first" or empty
};

inline std::vector<LineMark> LineMarks(const std::string& program) {
    std::vector<LineMark> marks;
    std::istringstream source(ReadText(SourceFile(program)));
    std::string line;
    for (unsigned number = 1; std::getline(source, line); ++number) {
        const size_t at = line.find("// LINE-MARK ");
        if (at == std::string::npos) continue;
        // 13 is the length of "// LINE-MARK " with its last blank.
        std::istringstream words(line.substr(at + 13));
        LineMark mark{number, "", ""};
        // Without a second word the extraction fails and leaves tag empty.
        words >> mark.function >> mark.tag;
        marks.push_back(mark);
    }
    return marks;
}

inline LineMark MarkTagged(const std::string& program, const std::string& tag) {
    for (const LineMark& mark : LineMarks(program)) {
        if (mark.tag == tag) return mark;
    }
    ADD_FAILURE() << program << ".c has no LINE-MARK tagged " << tag;
    return {};
}

// A fresh folder for one test's files.
class ScratchFolder {
public:
    ScratchFolder() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("debug_info_") + test->test_suite_name() + "_" + test->name();
        for (char& c : name) {
            if (c == '/') c = '_';  // parameterized tests' names have slashes
        }
        path_ = std::filesystem::path(::testing::TempDir()) / name;
        // Clears what an aborted earlier run may have left.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // The overload with an error code does not throw on a failed removal; an exception leaving
        // a destructor would end the whole test run.
        std::filesystem::remove_all(path_, ignored);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    void Write(const std::string& name, const std::string& text) const {
        // The temporary stream is closed at the end of the statement, so the file is complete when
        // Write returns.
        std::ofstream(File(name), std::ios::binary) << text;
    }

private:
    std::filesystem::path path_;
};

}  // namespace zelkar::tool::testing
