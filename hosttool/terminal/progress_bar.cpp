/*
 * Draws the progress line: Update() opens a bar and remembers its label and percentage, and
 * Close() prints that state a last time with a line end.
 */
#include "hosttool/terminal/progress_bar.h"

#include <algorithm>

namespace zelkar::tool {

std::string ProgressBar::Line(const std::string& label, int percent) const {
    constexpr int kWidth = 30;
    // Rounds down, so the bar is full only at 100: 50 gives 15 marks, 99 gives 29. Update() clamps
    // percent first, which keeps both lengths from turning negative.
    const int filled = percent * kWidth / 100;
    return label + " [" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(kWidth - filled), ' ') + "] " + std::to_string(percent) + "%";
}

void ProgressBar::Update(const std::string& label, int percent, bool done) {
    percent = std::clamp(percent, 0, 100);
    if (done) {
        Close();  // the driver may end a phase twice: the second finds no bar
        return;
    }
    if (!active_) {
        active_ = true;
        percent_ = 0;
    }
    label_ = label;
    percent_ = percent;
    if (redraw_) console_.Print("\r" + Line(label, percent_));
}

void ProgressBar::Close() {
    if (!active_) return;
    active_ = false;
    console_.Print((redraw_ ? "\r" : "") + Line(label_, percent_) + "\n");
}

}  // namespace zelkar::tool
