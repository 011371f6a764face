// Reading a file a person named: a HEX file, a .cdb or .map, a script, a
// source file for a listing, the history. Only a regular file is read, and
// only up to a size that no such file reaches, so that a folder, a device
// (/dev/zero), a FIFO or standard input is refused in words instead of
// read without end or waited on for ever.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zelkar::hexfile {

// Far above the largest HEX file of a 16 MB image or the .cdb of a big
// program.
inline constexpr std::uint64_t kMaxUserFileBytes = 64u << 20;

// The file's bytes, or nullopt with the reason in *error: "cannot read PATH"
// (it does not exist or could not be opened), "cannot read PATH: it is a
// folder", "...: it is not a regular file (a device, a pipe or a socket)",
// "...: it is larger than 64 MB".
std::optional<std::string> ReadUserFile(const std::string& path, std::string* error,
                                        std::uint64_t maxBytes = kMaxUserFileBytes);

}  // namespace zelkar::hexfile
