/*
 * Reads a whole regular file into memory up to a size limit, or gives the reason it could not. The
 * kind and size are checked by path before the file is opened, and the limit is applied again to
 * the bytes actually read.
 */
#include "hexfile/user_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace zelkar::hexfile {
namespace {

// Uses the largest unit that divides evenly: 1536 gives "1536 bytes", 2048 gives "2 KB".
std::string Size(std::uint64_t bytes) {
    if (bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MB";
    if (bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

std::optional<std::string> ReadUserFile(const std::string& path, std::string* error, std::uint64_t maxBytes) {
    const std::string cannot = "cannot read " + path;
    // Looked at before it is opened: opening a FIFO waits for a writer.
    std::error_code failed;
    const std::filesystem::file_status status = std::filesystem::status(path, failed);
    if (status.type() == std::filesystem::file_type::directory) {
        *error = cannot + ": it is a folder";
        return std::nullopt;
    }
    if (status.type() != std::filesystem::file_type::regular) {
        // A missing file or a failed status query gets the plain message, since its kind is
        // unknown.
        const bool exists = !failed && status.type() != std::filesystem::file_type::not_found;
        *error = exists ? cannot + ": it is not a regular file (a device, a pipe or a socket)" : cannot;
        return std::nullopt;
    }
    const std::uint64_t size = std::filesystem::file_size(path, failed);
    // If the size can't be had, reading goes ahead and the loop's own bound applies.
    if (!failed && size > maxBytes) {
        *error = cannot + ": it is larger than " + Size(maxBytes);
        return std::nullopt;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = cannot;
        return std::nullopt;
    }
    // The bound holds while reading too: the file may grow after its size
    // was taken.
    std::string text;
    char buffer[16384];
    // The size is tested before each append, so the text can pass the limit by at most one buffer.
    // That excess is what the last check detects.
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() <= maxBytes) text.append(buffer, got);
    // fread returns 0 both at the end and on an error; the stream must be asked before it is
    // closed.
    const bool unread = std::ferror(file) != 0;
    std::fclose(file);
    if (unread) {
        *error = cannot;
        return std::nullopt;
    }
    if (text.size() > maxBytes) {
        *error = cannot + ": it is larger than " + Size(maxBytes);
        return std::nullopt;
    }
    return text;
}

}  // namespace zelkar::hexfile
