// What the driver tells its host, shown on the console: its output texts as
// they are, its message boxes as "[caption] text" (answered OK), and its
// progress as a bar that ends its line before any other text.
#pragma once

#include "hosttool/session/debug_session.h"
#include "hosttool/terminal/console.h"
#include "hosttool/terminal/progress_bar.h"

namespace zelkar::tool {

inline DriverNews ShowDriverNews(Console& console, ProgressBar& progress) {
    DriverNews observer;
    observer.output = [&console, &progress](const std::string& text) {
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
