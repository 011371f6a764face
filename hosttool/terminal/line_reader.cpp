#include "hosttool/terminal/line_reader.h"

#include <editline/readline.h>

#include <cstdlib>

namespace zelkar::tool {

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

std::optional<std::string> ScriptReader::Next() {
    std::string line;
    if (!std::getline(in_, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    console_.Print(prompt_ + line + "\n");
    return line;
}

}  // namespace zelkar::tool
