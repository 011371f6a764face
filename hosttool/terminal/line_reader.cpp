#include "hosttool/terminal/line_reader.h"

#include <string>

namespace zelkar::tool {
namespace {

// Longer than any command; a script without line ends (/dev/zero as
// standard input) stops here instead of filling the memory.
constexpr std::size_t kMaxScriptLine = std::size_t(1) << 20;

}  // namespace

std::optional<std::string> ScriptReader::Next() {
    if (failed_) return std::nullopt;
    std::string line;
    bool read = false;
    std::streambuf* buffer = in_.rdbuf();
    for (int c = buffer->sbumpc(); c != std::char_traits<char>::eof(); c = buffer->sbumpc()) {
        read = true;
        if (c == '\n') break;
        if (line.size() == kMaxScriptLine) {
            console_.Error("zelkar: line " + std::to_string(lineNumber_ + 1) +
                           " of the script is longer than 1 MB, which no command is: the script stops there\n");
            failed_ = true;
            return std::nullopt;
        }
        line.push_back(static_cast<char>(c));
    }
    if (!read) return std::nullopt;
    ++lineNumber_;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    console_.Print(prompt_ + line + "\n");
    return line;
}

}  // namespace zelkar::tool
