// The Intel HEX loader: records it accepts, where data lands, and the line
// it names for each kind of broken file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "sim8051/intel_hex.h"

namespace zelkar::sim8051 {
namespace {

// A well-formed record line.
std::string Record(uint8_t type, uint16_t offset, const std::vector<uint8_t>& data) {
    char buf[16];
    // The checksum covers length, both offset bytes, type and data. For 02 00 06 at offset 0 the
    // sum is 0x03 + 0x08 = 0x0B, so the record ends in F5.
    unsigned sum = unsigned(data.size()) + (offset >> 8) + (offset & 0xFF) + type;
    std::string line = ":";
    std::snprintf(buf, sizeof buf, "%02X%04X%02X", unsigned(data.size()), offset, type);
    line += buf;
    for (uint8_t b : data) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        line += buf;
        sum += b;
    }
    // The outer mask matters when the low byte of the sum is 0: 0x100 would otherwise print as
    // three digits instead of 00.
    std::snprintf(buf, sizeof buf, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    line += buf;
    return line;
}
const std::string kEof = ":00000001FF\n";

TEST(IntelHex, LoadsDataRecordsOfAnSdccFile) {
    // The start of an sdcc .ihx: LJMP at 0, a record further up, EOF.
    const std::string text = ":03000000020006F5\n" + Record(0, 0x0062, {0x12, 0x34, 0x56}) + kEof;
    std::vector<uint8_t> code(0x10000, 0);
    const HexLoadResult r = LoadIntelHex(text, code);
    ASSERT_TRUE(r.ok) << r.error;
    // Two records of three bytes each. The highest address is inclusive: 0x62 + 2 = 0x64.
    EXPECT_EQ(r.bytes, 6u);
    EXPECT_EQ(r.lowest, 0x0000u);
    EXPECT_EQ(r.highest, 0x0064u);
    EXPECT_EQ(code[0], 0x02);
    EXPECT_EQ(code[2], 0x06);
    EXPECT_EQ(code[0x62], 0x12);
    EXPECT_EQ(code[0x64], 0x56);
}

TEST(IntelHex, AcceptsLowerCaseCrLfBlankLinesAndStartRecords) {
    std::string data = Record(0, 0x0010, {0xAB, 0xCD});
    for (char& c : data) c = char(std::tolower(static_cast<unsigned char>(c)));
    // Replaces the record's own newline; the first of the two newlines appended below completes
    // the CR LF and the second makes a blank line.
    data.back() = '\r';
    std::string text = "\n";
    text += data;
    text += "\n\n";
    text += Record(3, 0, {0, 0, 0, 0});
    text += Record(5, 0, {0, 0, 1, 0});
    text += kEof;
    std::vector<uint8_t> code(0x100, 0);
    const HexLoadResult r = LoadIntelHex(text, code);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(code[0x10], 0xAB);
    EXPECT_EQ(code[0x11], 0xCD);
}

TEST(IntelHex, ExtendedAddressRecordsMoveTheBase) {
    // Big enough for the highest address used, 0x20020. The segment value is shifted left by 4 and
    // the linear value by 16, and the last type 4 record puts the base back to 0.
    std::vector<uint8_t> memory(0x30000, 0);
    const std::string text = Record(2, 0, {0x10, 0x00}) + Record(0, 0x0010, {0x01}) +  // segment 1000h: 10010h
                             Record(4, 0, {0x00, 0x02}) + Record(0, 0x0020, {0x02}) +  // linear 2: 20020h
                             Record(4, 0, {0x00, 0x00}) + Record(0, 0x0030, {0x03}) + kEof;
    const HexLoadResult r = LoadIntelHex(text, memory);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(memory[0x10010], 0x01);
    EXPECT_EQ(memory[0x20020], 0x02);
    EXPECT_EQ(memory[0x00030], 0x03);
    // The lowest address comes from the last data record, so the loader has to keep a running
    // minimum rather than the first address it saw.
    EXPECT_EQ(r.lowest, 0x30u);
    EXPECT_EQ(r.highest, 0x20020u);
}

struct BadFile {
    const char* what;
    std::string text;
    const char* error;  // expected start of the message
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const BadFile& file, std::ostream* out) { *out << file.what; }

class IntelHexErrors : public ::testing::TestWithParam<BadFile> {};

TEST_P(IntelHexErrors, NameTheLineAndWriteNothing) {
    // The 0x77 fill is a value no record here carries, so one stored byte lowers the count below.
    // Most cases begin with a valid record, which must not reach memory either when a later line
    // is rejected.
    std::vector<uint8_t> code(0x10000, 0x77);
    const HexLoadResult r = LoadIntelHex(GetParam().text, code);
    EXPECT_FALSE(r.ok);
    // Compares just as many characters as the expected text has, so a message may go on after it.
    EXPECT_EQ(r.error.substr(0, std::string(GetParam().error).size()), GetParam().error);
    EXPECT_EQ(std::count(code.begin(), code.end(), 0x77), 0x10000) << "memory changed by a rejected file";
}

const std::string kGood = Record(0, 0x0000, {0x02, 0x00, 0x06});

// BadChecksum sums to 0x0E, hence the expected 0xF2. LengthMismatch also ends in a checksum that
// does not match, 0xF4 where its bytes give 0xF3, so the length has to be tested before the
// checksum. In BeyondMemory the type 4 record sets the base to 0x10000, and a single byte there
// makes both ends of the reported range equal.
INSTANTIATE_TEST_SUITE_P(
    Loader, IntelHexErrors,
    ::testing::Values(
        BadFile{"BadChecksum", kGood + ":03000300020006F4\n" + kEof, "line 2: bad checksum 0xF4 (expected 0xF2)"},
        BadFile{"NoColon", kGood + "03000000020006F5\n" + kEof, "line 2: record does not start with ':'"},
        BadFile{"OddDigits", kGood + ":0300000002000\n" + kEof, "line 2: odd number of hex digits"},
        BadFile{"NotHex", kGood + ":0300000002000GF5\n" + kEof, "line 2: invalid hex digit"},
        BadFile{"ShortRecord", kGood + ":0000\n" + kEof, "line 2: record too short"},
        BadFile{"LengthMismatch", kGood + ":0500000002000600F4\n" + kEof,
                "line 2: length field says 5 data bytes, record has 4"},
        BadFile{"UnknownType", kGood + Record(6, 0, {}) + kEof, "line 2: unknown record type 0x06"},
        BadFile{"BeyondMemory", kGood + Record(4, 0, {0x00, 0x01}) + Record(0, 0, {1}) + kEof,
                "line 3: data at 0x10000-0x10000 is outside the 0x10000-byte memory"},
        BadFile{"AcrossTheEnd", Record(0, 0xFFFF, {1, 2}) + kEof,
                "line 1: data at 0xFFFF-0x10000 is outside the 0x10000-byte memory"},
        BadFile{"EofWithData", kGood + ":01000001AA54\n", "line 2: end-of-file record with data"},
        BadFile{"RecordAfterEof", kGood + kEof + kGood, "line 3: record after the end-of-file record"},
        BadFile{"MissingEof", kGood + kGood, "line 2: missing end-of-file record"},
        BadFile{"ShortExtendedAddress", Record(4, 0, {0x01}) + kEof, "line 1: extended address record of 1 bytes"}),
    [](const ::testing::TestParamInfo<BadFile>& test) { return std::string(test.param.what); });

TEST(IntelHex, FileErrorsNameTheFile) {
    std::vector<uint8_t> code(0x10000);
    const HexLoadResult r = LoadIntelHexFile("/nonexistent/prog.ihx", code);
    EXPECT_FALSE(r.ok);
    // No line was read, so the message carries the path and no line number.
    EXPECT_EQ(r.error, "cannot read /nonexistent/prog.ihx");
}

}  // namespace
}  // namespace zelkar::sim8051
