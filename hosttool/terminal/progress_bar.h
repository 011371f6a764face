// The flash download's progress on the terminal, fed by the driver's progress
// records. On a terminal one line is redrawn in place; elsewhere (a pipe, a
// script's transcript) each phase prints one line when it ends, so the
// output does not depend on how fast the probe was.
#pragma once

#include <string>

#include "hosttool/terminal/console.h"

namespace zelkar::tool {

class ProgressBar {
public:
    ProgressBar(Console& console, bool redraw) : console_(console), redraw_(redraw) {}
    void Update(const std::string& label, int percent, bool done);
    // Other text is about to be printed: a bar still drawn ends its line
    // at the percentage it reached, and the phase's end then prints nothing.
    void Close();

private:
    std::string Line(const std::string& label, int percent) const;

    Console& console_;
    bool redraw_;
    bool active_ = false;
    int percent_ = 0;
    std::string label_;
};

}  // namespace zelkar::tool
