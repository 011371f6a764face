// The terminal on Linux: libedit's line editing, with history in a file.
#include <editline/readline.h>

#include <cstdlib>

#include "hosttool/terminal/line_reader.h"

namespace zelkar::tool {
namespace {

class EditLineReader final : public LineReader {
public:
    EditLineReader(std::string prompt, std::string historyPath);
    ~EditLineReader() override;
    std::optional<std::string> Next() override;

private:
    std::string prompt_;
    std::string historyPath_;
    std::string last_;
};

EditLineReader::EditLineReader(std::string prompt, std::string historyPath)
    : prompt_(std::move(prompt)), historyPath_(std::move(historyPath)) {
    rl_catch_signals = 0;  // Ctrl-C belongs to the stop key
    using_history();
    if (!historyPath_.empty()) read_history(historyPath_.c_str());
}

EditLineReader::~EditLineReader() {
    if (!historyPath_.empty()) write_history(historyPath_.c_str());
}

std::optional<std::string> EditLineReader::Next() {
    char* line = readline(prompt_.c_str());
    if (line == nullptr) return std::nullopt;
    std::string text = line;
    std::free(line);
    // An empty line repeats the last command, as debuggers do for step and next.
    if (text.find_first_not_of(" \t") == std::string::npos) return last_;
    if (text != last_) add_history(text.c_str());
    last_ = text;
    return text;
}

}  // namespace

std::unique_ptr<LineReader> OpenTerminalReader(std::string prompt, std::string historyPath) {
    return std::make_unique<EditLineReader>(std::move(prompt), std::move(historyPath));
}

}  // namespace zelkar::tool
