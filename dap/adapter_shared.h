// What the adapter's files share: the thread id, the variables references
// it hands out, its timings, and two small texts.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace zelkar::dap::detail {

inline constexpr int kThreadId = 1;  // the 8051 has one thread of execution
inline constexpr int kRegistersReference = 1;
inline constexpr int kGlobalsReference = 2;
inline constexpr int kSfrsReference = 3;
inline constexpr int kDeclaredSfrsReference = 4;    // the program's sfr and sbit names, inside Globals
inline constexpr int kFirstSfrGroupReference = 10;  // + the group's index
inline constexpr int kFirstLocalsReference = 1000;  // + the frame's id
inline constexpr int kFirstExpansion = 100000;      // + the expansion's index
inline constexpr int kNoFrame = -1;                 // globals: no function's names first
inline constexpr auto kPauseRepeat = std::chrono::milliseconds(20);
inline constexpr auto kSerialPoll = std::chrono::milliseconds(50);

// What the Debug Console takes before a zelkar command; what follows it is
// a C expression.
inline constexpr const char* kCommandMark = ">";
inline constexpr const char* kConsoleHelp =
    "In the Debug Console a C expression is evaluated as in the Watch view (count, table[2], p->x * 2 + n); "
    "zelkar's commands are typed after \">\", as in \"> next\" or \"> x code 0 16\"; \"> help\" lists them.\n";

// A command's text as a result: its last line end belongs to the terminal.
inline std::string WithoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

inline std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFF);
    return text;
}

inline std::string BaseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace zelkar::dap::detail
