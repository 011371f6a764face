// A whole file's bytes, for the readers that parse text.
#pragma once

#include <optional>
#include <string>

namespace zelkar::tool::detail {

// nullopt when the file cannot be opened or read; an empty file is "".
std::optional<std::string> ReadFileText(const std::string& path);

}  // namespace zelkar::tool::detail
