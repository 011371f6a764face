// What the driver tells its host, shown on the console: its output texts as
// they are, its message boxes as "[caption] text" (answered OK), and its
// progress as a bar that ends its line before any other text. The driver's
// trace lines (the probe's breakpoint count around every go) are shown only
// when asked for; its errors, warnings and flash texts always are.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

#include "hosttool/session/debug_session.h"
#include "hosttool/terminal/console.h"
#include "hosttool/terminal/progress_bar.h"

namespace zelkar::tool {

// "totalBp: 2", and the bare number of a breakpoint request it does not know.
inline bool IsDriverTrace(const std::string& text) {
    if (text.rfind("totalBp: ", 0) == 0) return true;
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return !line.empty() && std::all_of(line.begin(), line.end(),
                                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

inline DriverNews ShowDriverNews(Console& console, ProgressBar& progress, bool verbose = false) {
    DriverNews observer;
    observer.output = [&console, &progress, verbose](const std::string& text) {
        if (!verbose && IsDriverTrace(text)) return;
        progress.Close();
        console.Print(text.empty() || text.back() == '\n' ? text : text + "\n");
    };
    observer.messageBox = [&console, &progress](const std::string& caption, const std::string& text) {
        progress.Close();
        console.Print("[" + caption + "] " + text + "\n");
    };
    observer.progress = [&progress](const std::string& label, int percent, bool done) {
        progress.Update(label, percent, done);
    };
    return observer;
}

}  // namespace zelkar::tool
