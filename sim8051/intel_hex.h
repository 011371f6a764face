// Intel HEX reader for sdcc's .ihx output and similar files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zelkar::sim8051 {

struct HexLoadResult {
    bool ok = false;
    std::string error;    // "line N: ..." when !ok
    uint32_t bytes = 0;   // data bytes written
    uint32_t lowest = 0;  // lowest and highest address written (valid if bytes > 0)
    uint32_t highest = 0;
};

// Reads the file with hexfile::ParseIntelHex (records 00, 01, 02, 04; 03 and
// 05 checked and ignored; every checksum verified). Memory is only written
// when the whole file is valid; data outside `memory` is an error.
HexLoadResult LoadIntelHex(std::string_view text, std::span<uint8_t> memory);

// Same, reading the file at `path`; a file that cannot be read is an error.
HexLoadResult LoadIntelHexFile(const std::string& path, std::span<uint8_t> memory);

}  // namespace zelkar::sim8051
