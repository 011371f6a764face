/*
 * Loads Intel HEX from text or a file into the caller's memory span and reports the byte count and
 * address range, or an error. Both entry points hand the parser's result to one helper, which
 * checks the records in a first pass and copies them in a second.
 */
#include "sim8051/intel_hex.h"

#include <algorithm>
#include <cstdio>

#include "hexfile/intel_hex.h"

namespace zelkar::sim8051 {
namespace {

// Writes a parsed file into memory; nothing is written unless every record
// fits. `prefix` goes before a message about a record ("PATH: " for files).
HexLoadResult Place(const hexfile::HexReadResult& read, std::span<uint8_t> memory, const std::string& prefix) {
    HexLoadResult result;
    if (!read.ok) {
        result.error = read.error;
        return result;
    }
    const std::vector<hexfile::HexRecord>& records = read.image.records;
    for (const hexfile::HexRecord& r : records) {
        // Widened to 64 bits so that an address near the 32-bit limit cannot wrap round and pass.
        // Data may end exactly at the memory size: 16 bytes at 0xFFF0 fit in 0x10000.
        if (uint64_t(r.address) + r.data.size() > memory.size()) {
            char what[120];
            std::snprintf(what, sizeof what, "data at 0x%X-0x%X is outside the 0x%X-byte memory", r.address,
                          unsigned(r.address + r.data.size() - 1), unsigned(memory.size()));
            result.error = prefix + "line " + std::to_string(r.line) + ": " + what;
            return result;
        }
    }
    result.ok = true;
    result.lowest = UINT32_MAX;
    // Where records overlap, the later one in the list wins, and both count towards bytes.
    for (const hexfile::HexRecord& r : records) {
        std::copy(r.data.begin(), r.data.end(), memory.begin() + r.address);
        result.bytes += uint32_t(r.data.size());
        result.lowest = std::min(result.lowest, r.address);
        result.highest = std::max(result.highest, uint32_t(r.address + r.data.size() - 1));
    }
    // With no data the minimum is still UINT32_MAX; the load succeeds and reports 0 instead.
    if (result.bytes == 0) result.lowest = 0;
    return result;
}

}  // namespace

HexLoadResult LoadIntelHex(std::string_view text, std::span<uint8_t> memory) {
    return Place(hexfile::ParseIntelHex(text), memory, "");
}

HexLoadResult LoadIntelHexFile(const std::string& path, std::span<uint8_t> memory) {
    return Place(hexfile::ReadIntelHexFile(path), memory, path + ": ");
}

}  // namespace zelkar::sim8051
