#include "debuginfo/read_file.h"

#include <fstream>
#include <iterator>

namespace zelkar::tool::detail {

std::optional<std::string> ReadFileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return std::nullopt;
    return text;
}

}  // namespace zelkar::tool::detail
