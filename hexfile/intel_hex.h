// Intel HEX reader: sdcc's .ihx output and files of other 8051 tools, read
// into data records with absolute addresses. Used by the 8051 core's loader
// and by the host stand-in's flash image. README.md beside this file lists
// the choices made where files differ.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelkar::hexfile {

struct HexRecord {
    uint32_t address = 0;       // absolute: extended base + record offset
    std::vector<uint8_t> data;  // never empty
    size_t line = 0;            // 1-based line it came from, for later messages

    friend bool operator==(const HexRecord&, const HexRecord&) = default;
};

struct HexImage {
    std::vector<HexRecord> records;  // in file order, as written
};

struct HexReadResult {
    bool ok = false;
    std::string error;  // "line N: what is wrong" when !ok
    HexImage image;
};

// Parses records 00 (data), 01 (end of file, required, nothing but blank
// lines after it), 02 (extended segment address) and 04 (extended linear
// address); 03 and 05 (start address) are checked and ignored. Every
// record's hex digits, length and checksum are checked; the first fault ends
// the read.
HexReadResult ParseIntelHex(std::string_view text);

// Same, reading the file at `path`. Errors name the file:
// "cannot read PATH" or "PATH: line N: ...".
HexReadResult ReadIntelHexFile(const std::string& path);

// The image as contiguous runs in address order: records that touch or
// overlap are joined. Where records overlap, the one later in the file wins,
// as when they are written to memory one after the other. A run's `line` is
// that of its lowest-addressed record.
std::vector<HexRecord> MergeRuns(const HexImage& image);

}  // namespace zelkar::hexfile
