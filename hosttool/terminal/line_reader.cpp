#include "hosttool/terminal/line_reader.h"

namespace zelkar::tool {

std::optional<std::string> ScriptReader::Next() {
    std::string line;
    if (!std::getline(in_, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    console_.Print(prompt_ + line + "\n");
    return line;
}

}  // namespace zelkar::tool
