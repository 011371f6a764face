// Where commands come from: the terminal with line editing and history
// (libedit on Linux, the console's own on Windows), or a script (a file or standard input), whose commands are
// echoed after the prompt so that a transcript reads like the session.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <optional>
#include <string>

#include "hosttool/terminal/console.h"

namespace zelkar::tool {

class LineReader {
public:
    virtual ~LineReader() = default;
    // The next command line; nullopt at the end (Ctrl-D, end of the script).
    virtual std::optional<std::string> Next() = 0;
    // The end came from something that could not be read, already said.
    virtual bool Failed() const { return false; }
};

// The terminal, with history kept in historyPath (none when empty). An
// empty line repeats the last command, as debuggers do for step and next.
std::unique_ptr<LineReader> OpenTerminalReader(std::string prompt, std::string historyPath);

class ScriptReader final : public LineReader {
public:
    ScriptReader(std::istream& in, Console& console, std::string prompt)
        : in_(in), console_(console), prompt_(std::move(prompt)) {}
    std::optional<std::string> Next() override;
    bool Failed() const override { return failed_; }

private:
    std::istream& in_;
    Console& console_;
    std::string prompt_;
    std::size_t lineNumber_ = 0;
    bool failed_ = false;
};

}  // namespace zelkar::tool
