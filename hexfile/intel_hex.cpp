/*
 * Turns Intel HEX text into data records with absolute addresses, and joins such records into
 * contiguous runs. The parser takes one line at a time and checks its digits, length and checksum
 * before it acts on the record type. Lines have to be handled in file order, because an extended
 * address record moves the data records that come after it. A fault returns a new failed result,
 * so a partly read image never reaches the caller. Joining is a separate step on a finished image.
 */
#include "hexfile/intel_hex.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "hexfile/user_file.h"

namespace zelkar::hexfile {
namespace {

// -1 marks a character that is no hex digit. The parser tests a whole line for it before it shifts
// digits into bytes.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Text beyond 159 characters is cut off by snprintf. The arguments go through as C varargs, so
// their types must match the format exactly.
template <typename... Args>
std::string Format(const char* fmt, Args... args) {
    char buf[160];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

HexReadResult Fail(size_t line, const std::string& what) {
    HexReadResult r;
    r.error = "line " + std::to_string(line) + ": " + what;
    return r;
}

// Printable characters are quoted; a space, a control character or a byte from 0x7F up is shown by
// its value. The cast keeps high bytes from turning negative where char is signed.
std::string BadDigit(char c, size_t column) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7F) return Format("invalid hex digit '%c' at column %zu", c, column);
    return Format("invalid hex digit (byte 0x%02X) at column %zu", unsigned(byte), column);
}

}  // namespace

HexReadResult ParseIntelHex(std::string_view text) {
    HexReadResult result;
    std::vector<HexRecord>& records = result.image.records;
    // Stays in force until the next 02 or 04 record replaces it.
    uint32_t base = 0;
    bool sawEnd = false;
    size_t lineNumber = 0;
    std::vector<uint8_t> bytes;

    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // Without a final newline the whole rest is taken, which ends the loop.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        ++lineNumber;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (line.empty()) continue;
        // Whatever follows the end is more likely a second file pasted on than
        // padding: refuse it rather than drop it unseen.
        if (sawEnd) return Fail(lineNumber, "record after the end-of-file record");
        if (line[0] != ':') return Fail(lineNumber, "record does not start with ':'");
        line.remove_prefix(1);
        for (size_t i = 0; i < line.size(); ++i) {
            // The colon is already gone and columns count from 1, so index 0 is column 2.
            if (HexDigit(line[i]) < 0) return Fail(lineNumber, BadDigit(line[i], i + 2));
        }
        // The loop below reads digits in pairs and would run past the end on an odd count.
        if (line.size() % 2 != 0) return Fail(lineNumber, "odd number of hex digits");
        bytes.clear();
        for (size_t i = 0; i < line.size(); i += 2)
            bytes.push_back(uint8_t(HexDigit(line[i]) << 4 | HexDigit(line[i + 1])));
        // Length, two offset bytes, type and checksum make five. This also keeps the subtraction
        // in the next message from wrapping.
        if (bytes.size() < 5) return Fail(lineNumber, "record too short");
        const unsigned length = bytes[0];
        if (bytes.size() != length + 5u) {
            return Fail(lineNumber,
                        Format("length field says %u data bytes, record has %u", length, unsigned(bytes.size() - 5)));
        }
        // All bytes, checksum included, must add up to 0 modulo 256. In ":00000001FF", 01 + FF =
        // 0x100 passes. For the message the checksum is taken out again: the rest is 01, so FF is
        // expected. The outer mask turns 0x100 into 0 when the rest adds up to 0.
        unsigned sum = 0;
        for (uint8_t b : bytes) sum += b;
        if ((sum & 0xFF) != 0) {
            const unsigned expected = (0x100 - ((sum - bytes.back()) & 0xFF)) & 0xFF;
            return Fail(lineNumber, Format("bad checksum 0x%02X (expected 0x%02X)", unsigned(bytes.back()), expected));
        }
        const unsigned offset = bytes[1] << 8 | bytes[2];
        const unsigned type = bytes[3];
        const uint8_t* payload = bytes.data() + 4;
        switch (type) {
            case 0x00: {
                if (length == 0) break;  // carries nothing
                // A record running past offset FFFF goes on at base + 10000h, as the
                // old loader and python's intelhex do, instead of wrapping to base.
                const uint64_t address = uint64_t(base) + offset;
                // Computed in 64 bits so the sum can't wrap. One byte at 0xFFFFFFFF ends exactly
                // at 2^32 and is accepted; two bytes there are refused.
                if (address + length > (uint64_t(1) << 32)) {
                    return Fail(lineNumber, Format("data at 0x%llX-0x%llX runs past the 32-bit address space",
                                                   static_cast<unsigned long long>(address),
                                                   static_cast<unsigned long long>(address + length - 1)));
                }
                records.push_back({uint32_t(address), std::vector<uint8_t>(payload, payload + length), lineNumber});
                break;
            }
            case 0x01:
                if (length != 0) return Fail(lineNumber, "end-of-file record with data");
                sawEnd = true;
                break;
            case 0x02:
            case 0x04:
                if (length != 2)
                    return Fail(lineNumber, Format("extended address record of %u bytes (needs 2)", length));
                // Payload 12 34 gives base 0x12340 for type 02 and 0x12340000 for type 04.
                base = uint32_t(payload[0] << 8 | payload[1]) << (type == 0x02 ? 4 : 16);
                break;
            case 0x03:
            case 0x05:
                if (length != 4) return Fail(lineNumber, Format("start address record of %u bytes (needs 4)", length));
                break;
            default: return Fail(lineNumber, Format("unknown record type 0x%02X", type));
        }
    }
    if (!sawEnd) return Fail(std::max<size_t>(lineNumber, 1), "missing end-of-file record");
    result.ok = true;
    return result;
}

HexReadResult ReadIntelHexFile(const std::string& path) {
    HexReadResult r;
    const std::optional<std::string> text = ReadUserFile(path, &r.error);
    if (!text) return r;
    r = ParseIntelHex(*text);
    // Only parse errors get the path here; the reader's own message already holds it.
    if (!r.ok) r.error = path + ": " + r.error;
    return r;
}

std::vector<HexRecord> MergeRuns(const HexImage& image) {
    struct Span {
        uint64_t start, end;  // [start, end): the top record may end at 2^32
        size_t line;
    };
    std::vector<Span> spans;
    spans.reserve(image.records.size());
    for (const HexRecord& r : image.records) {
        if (!r.data.empty()) spans.push_back({r.address, r.address + uint64_t(r.data.size()), r.line});
    }
    // Stable, so among records with the same start the first in the file gives the run its line.
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });

    std::vector<Span> runs;
    for (const Span& s : spans) {
        // Ends are exclusive, so [0, 16) and [16, 32) join into [0, 32). The maximum keeps a short
        // record inside a longer one from shrinking the run.
        if (!runs.empty() && s.start <= runs.back().end) {
            runs.back().end = std::max(runs.back().end, s.end);
        } else {
            runs.push_back(s);
        }
    }

    std::vector<HexRecord> merged(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        merged[i].address = uint32_t(runs[i].start);
        merged[i].data.resize(size_t(runs[i].end - runs[i].start));
        merged[i].line = runs[i].line;
    }
    // File order, so a later record overwrites an earlier one.
    for (const HexRecord& r : image.records) {
        if (r.data.empty()) continue;
        // Finds the first run that starts after the address; the one before it holds the record.
        // With runs at 0x0 and 0x100, address 0x104 gives index 1 and is copied to offset 4. Each
        // non-empty record went into a run, so the index can't drop below 0.
        auto run = std::upper_bound(runs.begin(), runs.end(), uint64_t(r.address),
                                    [](uint64_t address, const Span& s) { return address < s.start; });
        const size_t index = size_t(run - runs.begin()) - 1;
        std::memcpy(merged[index].data.data() + (r.address - runs[index].start), r.data.data(), r.data.size());
    }
    return merged;
}

}  // namespace zelkar::hexfile
