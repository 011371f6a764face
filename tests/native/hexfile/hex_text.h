// Builds Intel HEX record lines for the tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zelkar::hexfile::testing {

// A well-formed record line, upper case, ending in "\n".
inline std::string Record(uint8_t type, uint16_t offset, const std::vector<uint8_t>& data) {
    // Sixteen bytes hold the longest piece: colon, eight digits and the terminator make ten.
    char buf[16];
    unsigned sum = unsigned(data.size()) + (offset >> 8) + (offset & 0xFF) + type;
    std::snprintf(buf, sizeof buf, ":%02X%04X%02X", unsigned(data.size()), unsigned(offset), unsigned(type));
    std::string line = buf;
    for (uint8_t b : data) {
        std::snprintf(buf, sizeof buf, "%02X", unsigned(b));
        line += buf;
        sum += b;
    }
    // The checksum makes all bytes of the record add up to 0 modulo 256. Record(0, 0, {2, 0, 6})
    // sums to 0x0B and ends in F5; the outer mask turns 0x100 into 00 when the sum's low byte is
    // 0.
    std::snprintf(buf, sizeof buf, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + buf;
}

inline std::string Data(uint16_t offset, const std::vector<uint8_t>& data) { return Record(0x00, offset, data); }
// The base goes out high byte first, so 0x1000 becomes 10 00.
inline std::string Segment(uint16_t segment) { return Record(0x02, 0, {uint8_t(segment >> 8), uint8_t(segment)}); }
inline std::string Linear(uint16_t upper) { return Record(0x04, 0, {uint8_t(upper >> 8), uint8_t(upper)}); }

inline const std::string kEof = ":00000001FF\n";

// `count` bytes counting up from `first`.
inline std::vector<uint8_t> Bytes(size_t count, uint8_t first = 0) {
    // Values wrap after 0xFF.
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(first + i);
    return bytes;
}

}  // namespace zelkar::hexfile::testing
