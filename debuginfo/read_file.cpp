/*
 * Reads a whole file by handing path and error straight to hexfile::ReadUserFile.
 */
#include "debuginfo/read_file.h"

#include "hexfile/user_file.h"

namespace zelkar::tool::detail {

std::optional<std::string> ReadFileText(const std::string& path, std::string* error) {
    return hexfile::ReadUserFile(path, error);
}

}  // namespace zelkar::tool::detail
