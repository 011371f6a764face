// A whole file's bytes, for the readers that parse text.
#pragma once

#include <optional>
#include <string>

namespace zelkar::tool::detail {

// nullopt with the reason in *error ("cannot read PATH: it is a folder")
// when the file cannot be opened or read, or is no regular file of a sane
// size; an empty file is "".
std::optional<std::string> ReadFileText(const std::string& path, std::string* error);

}  // namespace zelkar::tool::detail
