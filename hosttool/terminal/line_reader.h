// Where commands come from: the terminal with line editing and history
// (libedit), or a script (a file or standard input), whose commands are
// echoed after the prompt so that a transcript reads like the session.
#pragma once

#include <istream>
#include <optional>
#include <string>

#include "hosttool/terminal/console.h"

namespace zelkar::tool {

class LineReader {
public:
    virtual ~LineReader() = default;
    // The next command line; nullopt at the end (Ctrl-D, end of the script).
    virtual std::optional<std::string> Next() = 0;
};

class EditLineReader final : public LineReader {
public:
    // History is kept in historyPath (none when empty).
    EditLineReader(std::string prompt, std::string historyPath);
    ~EditLineReader() override;
    std::optional<std::string> Next() override;

private:
    std::string prompt_;
    std::string historyPath_;
    std::string last_;
};

class ScriptReader final : public LineReader {
public:
    ScriptReader(std::istream& in, Console& console, std::string prompt)
        : in_(in), console_(console), prompt_(std::move(prompt)) {}
    std::optional<std::string> Next() override;

private:
    std::istream& in_;
    Console& console_;
    std::string prompt_;
};

}  // namespace zelkar::tool
