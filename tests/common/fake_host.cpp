/*
 * Turns what the observer recorded into plain strings that tests can compare, and stores the
 * driver's callbacks as they come in.
 */
#include "tests/common/fake_host.h"

namespace zelkar::host {

// A changed line named "a" with text "05" becomes "a 05 *"; the star is left off when the value
// did not change.
std::vector<std::string> FakeHost::RegisterWindowLines(bool refresh) {
    std::vector<std::string> lines;
    for (const ide::RegisterLine& line : session_.RegisterLines(refresh)) {
        lines.push_back(line.name + " " + line.text + (line.changed ? " *" : ""));
    }
    return lines;
}

std::vector<std::string> FakeHost::CommandLines() const {
    std::vector<std::string> lines;
    for (const CallbackEvent& event : callbacks) {
        if (event.code == kCallbackCommandLine) lines.push_back(event.commandLine);
    }
    return lines;
}

std::vector<std::string> FakeHost::OutputTexts() const {
    std::vector<std::string> texts;
    for (const OutputText& output : outputs) texts.push_back(output.text);
    return texts;
}

// Joins the texts with nothing between them, so any line breaks are the driver's own.
std::string FakeHost::AllOutput() const {
    std::string all;
    for (const OutputText& output : outputs) all += output.text;
    return all;
}

// The pointer is read as a C string for the command line code only; other codes are recorded with
// an empty commandLine. The text is copied, so the event does not depend on the driver's buffer
// afterwards.
void FakeHost::OnCallback(std::uint32_t code, const void* pointer) {
    CallbackEvent event{code, {}};
    if (code == kCallbackCommandLine) event.commandLine = static_cast<const char*>(pointer);
    callbacks.push_back(event);
}

}  // namespace zelkar::host
