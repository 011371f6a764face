// The Intel HEX reader: what it makes of good files, the message for each
// kind of broken one, file reading, and merging records into runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "hexfile/intel_hex.h"
#include "hex_text.h"

namespace zelkar::hexfile {

// Readable failures: "{0x62 [12 34 56] line 2}".
void PrintTo(const HexRecord& r, std::ostream* out) {
    // Room for "0x", eight digits and the terminator; the same buffer then serves each data byte.
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", unsigned(r.address));
    *out << "{" << buf << " [";
    for (size_t i = 0; i < r.data.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%s%02X", i ? " " : "", unsigned(r.data[i]));
        *out << buf;
    }
    *out << "] line " << r.line << "}";
}

namespace {

using testing::Bytes;
using testing::Data;
using testing::kEof;
using testing::Linear;
using testing::Record;
using testing::Segment;

// The cast matters because tolower is undefined for negative values other than EOF, which a plain
// char above 0x7F can be.
std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The line must not be empty, as the insert position is one before its last character.
std::string CrLf(std::string line) {  // "...\n" -> "...\r\n"
    line.insert(line.size() - 1, "\r");
    return line;
}

// Expected records carry the line they came from, counted from 1, next to address and data.
struct GoodFile {
    const char* what;
    std::string text;
    std::vector<HexRecord> records;
};

void PrintTo(const GoodFile& file, std::ostream* out) { *out << file.what; }

class GoodFiles : public ::testing::TestWithParam<GoodFile> {};

TEST_P(GoodFiles, GiveTheirRecordsInFileOrder) {
    const HexReadResult r = ParseIntelHex(GetParam().text);
    // Fatal, so that a rejected file shows the reader's message instead of a pointless comparison
    // of records.
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.image.records, GetParam().records);
}

std::string WithTrailingBlanks(std::string line) {  // "...\n" -> "... \t\n"
    line.insert(line.size() - 1, " \t");
    return line;
}

// `at` counts from 0, while the reader's messages count columns from 1: index 5 is reported as
// column 6. The NUL survives later joins because std::string keeps its length.
std::string WithNul(std::string line, size_t at) {
    line[at] = '\0';
    return line;
}

INSTANTIATE_TEST_SUITE_P(
    Reader, GoodFiles,
    ::testing::Values(
        GoodFile{"SdccStart",
                 ":03000000020006F5\n" + Data(0x0062, {0x12, 0x34, 0x56}) + kEof,
                 {{0x0000, {0x02, 0x00, 0x06}, 1}, {0x0062, {0x12, 0x34, 0x56}, 2}}},
        GoodFile{
            "LowerCaseCrLfBlankLinesTrailingBlanks",
            "\n" + Lower(CrLf(Data(0x10, {0xAB, 0xCD}))) + "\r\n" + WithTrailingBlanks(Data(0x20, {0x01})) + CrLf(kEof),
            {{0x10, {0xAB, 0xCD}, 2}, {0x20, {0x01}, 4}}},
        GoodFile{"StartAddressRecordsIgnored",
                 Record(3, 0, {0x12, 0x34, 0x00, 0x00}) + Record(5, 0, {0x00, 0x00, 0x01, 0x00}) + Data(0, {1}) + kEof,
                 {{0x0, {0x01}, 3}}},
        GoodFile{"EmptyDataRecordLeftOut", Data(0x10, {}) + Data(0x11, {7}) + kEof, {{0x11, {0x07}, 2}}},
        GoodFile{"OnlyTheEnd", kEof, {}},
        GoodFile{"SegmentBaseTimesSixteen", Segment(0x1000) + Data(0x10, {1}) + kEof, {{0x10010, {0x01}, 2}}},
        GoodFile{"LinearBaseTimes65536", Linear(0x0002) + Data(0x20, {2}) + kEof, {{0x20020, {0x02}, 2}}},
        GoodFile{"EachBaseReplacesTheLast",
                 Segment(0x1000) + Linear(0x0002) + Data(0, {3}) + Linear(0x0001) + Segment(0x0010) + Data(0, {4}) +
                     Linear(0) + Data(0x30, {5}) + kEof,
                 {{0x20000, {0x03}, 3}, {0x100, {0x04}, 6}, {0x30, {0x05}, 8}}},
        GoodFile{"AcrossA64KBoundaryGoesOnLinearly",
                 Data(0xFFFF, {1, 2}) + Linear(1) + Data(0xFFFE, {3, 4, 5}) + Segment(0xF000) + Data(0xFFFF, {6, 7}) +
                     Segment(0xFFFF) + Data(0xFFFF, {8}) + kEof,
                 {{0xFFFF, {1, 2}, 1}, {0x1FFFE, {3, 4, 5}, 3}, {0xFFFFF, {6, 7}, 5}, {0x10FFEF, {8}, 7}}},
        GoodFile{"LongestRecord", Data(0x100, Bytes(255)) + kEof, {{0x100, Bytes(255), 1}}},
        GoodFile{"TopOfTheAddressSpace", Linear(0xFFFF) + Data(0xFFFE, {1, 2}) + kEof, {{0xFFFFFFFE, {1, 2}, 2}}},
        GoodFile{"BlankLinesAfterTheEnd", Data(0, {1}) + kEof + "\n\r\n \t\n", {{0, {0x01}, 1}}},
        GoodFile{"NoNewlineAfterTheEnd", Data(0, {1}) + ":00000001FF", {{0, {0x01}, 1}}},
        GoodFile{"OverlapsKeptAsWritten", Data(0, {1, 2}) + Data(1, {9}) + kEof, {{0, {1, 2}, 1}, {1, {9}, 2}}}),
    [](const ::testing::TestParamInfo<GoodFile>& test) { return std::string(test.param.what); });

// The text is expected to fail with exactly this message, line number included.
struct BadFile {
    const char* what;
    std::string text;
    const char* error;
};

void PrintTo(const BadFile& file, std::ostream* out) { *out << file.what; }

class BadFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadFiles, NameTheLineAndWhatIsWrong) {
    const HexReadResult r = ParseIntelHex(GetParam().text);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, GetParam().error);
    // Nothing from the good lines before the fault may leak out. That is why many of the texts
    // begin with kGood: without it the list would be empty anyway.
    EXPECT_TRUE(r.image.records.empty()) << "records of a rejected file";
}

// Gives ":03000000020006F5", the same line that several broken cases below alter by one detail.
const std::string kGood = Data(0x0000, {0x02, 0x00, 0x06});

INSTANTIATE_TEST_SUITE_P(
    Reader, BadFiles,
    ::testing::Values(
        BadFile{"BadChecksum", kGood + ":03000300020006F4\n" + kEof, "line 2: bad checksum 0xF4 (expected 0xF2)"},
        BadFile{"NoColon", kGood + "03000000020006F5\n" + kEof, "line 2: record does not start with ':'"},
        BadFile{"SpaceBeforeColon", " " + kGood + kEof, "line 1: record does not start with ':'"},
        BadFile{"OddDigits", kGood + ":0300000002000\n" + kEof, "line 2: odd number of hex digits"},
        BadFile{"NotHex", kGood + ":0300000002000GF5\n" + kEof, "line 2: invalid hex digit 'G' at column 15"},
        BadFile{"SpaceInside", kGood + ":03 000000020006F5\n" + kEof,
                "line 2: invalid hex digit (byte 0x20) at column 4"},
        BadFile{"NulInside", kGood + WithNul(":03000000020006F5\n", 5) + kEof,
                "line 2: invalid hex digit (byte 0x00) at column 6"},
        BadFile{"ShortRecord", kGood + ":0000\n" + kEof, "line 2: record too short"},
        BadFile{"LengthSaysMore", kGood + ":0500000002000600F4\n" + kEof,
                "line 2: length field says 5 data bytes, record has 4"},
        BadFile{"LengthSaysLess", kGood + ":0200000002000600F4\n" + kEof,
                "line 2: length field says 2 data bytes, record has 4"},
        BadFile{"UnknownType", kGood + Record(6, 0, {}) + kEof, "line 2: unknown record type 0x06"},
        BadFile{"EndWithData", kGood + ":01000001AA54\n", "line 2: end-of-file record with data"},
        BadFile{"RecordAfterTheEnd", kGood + kEof + "\n" + kGood, "line 4: record after the end-of-file record"},
        BadFile{"MissingEnd", kGood + kGood, "line 2: missing end-of-file record"},
        BadFile{"EmptyText", "", "line 1: missing end-of-file record"},
        BadFile{"ShortLinearAddress", Record(4, 0, {0x01}) + kEof,
                "line 1: extended address record of 1 bytes (needs 2)"},
        BadFile{"LongSegmentAddress", Record(2, 0, {0, 1, 2}) + kEof,
                "line 1: extended address record of 3 bytes (needs 2)"},
        BadFile{"ShortStartAddress", Record(5, 0, {0, 0}) + kEof, "line 1: start address record of 2 bytes (needs 4)"},
        BadFile{"PastFourGigabytes", Linear(0xFFFF) + Data(0xFFFF, {1, 2}) + kEof,
                "line 2: data at 0xFFFFFFFF-0x100000000 runs past the 32-bit address space"},
        BadFile{"FirstFaultWins", kGood + ":03000300020006F4\n" + Record(6, 0, {}) + kEof,
                "line 2: bad checksum 0xF4 (expected 0xF2)"}),
    [](const ::testing::TestParamInfo<BadFile>& test) { return std::string(test.param.what); });

// A file of its own in the test's temporary folder.
std::string WriteFile(const std::string& name, const std::string& text) {
    // The process id keeps parallel runs apart; the name keeps the files of one process apart.
    const std::string path = ::testing::TempDir() + "hexfile_" + std::to_string(getpid()) + "_" + name;
    // Binary mode writes line ends as given. The stream closes with the statement, so the caller
    // can read the file at once.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(ReadIntelHexFile, ReadsWhatTheTextGives) {
    const std::string text = kGood + Linear(2) + Data(0x40, {9, 8}) + kEof;
    const std::string path = WriteFile("good.hex", text);
    const HexReadResult r = ReadIntelHexFile(path);
    std::remove(path.c_str());
    ASSERT_TRUE(r.ok) << r.error;
    // The text parser is the yardstick here: reading from disk must add or lose nothing, line
    // numbers included.
    EXPECT_EQ(r.image.records, ParseIntelHex(text).image.records);
}

TEST(ReadIntelHexFile, ErrorsNameTheFile) {
    const std::string path = WriteFile("bad.hex", kGood + ":03000300020006F4\n" + kEof);
    const HexReadResult broken = ReadIntelHexFile(path);
    std::remove(path.c_str());
    EXPECT_FALSE(broken.ok);
    // The file reader puts the path in front of the parser's own message, which is otherwise
    // unchanged.
    EXPECT_EQ(broken.error, path + ": line 2: bad checksum 0xF4 (expected 0xF2)");

    const HexReadResult missing = ReadIntelHexFile("/nonexistent/prog.ihx");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "cannot read /nonexistent/prog.ihx");

    // Opens, but does not read.
    const HexReadResult directory = ReadIntelHexFile("/");
    EXPECT_FALSE(directory.ok);
    EXPECT_EQ(directory.error, "cannot read /: it is a folder");
}

struct MergeCase {
    const char* what;
    std::vector<HexRecord> records;  // in file order; lines are set by the test
    std::vector<HexRecord> runs;
};

void PrintTo(const MergeCase& c, std::ostream* out) { *out << c.what; }

class MergeRunsCases : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeRunsCases, JoinTouchingRecordsLaterOnesWinning) {
    HexImage image{GetParam().records};
    // The index plus 1 stands for the file line, so the cases need not spell it out for their
    // input. The expected runs do spell it out.
    for (size_t i = 0; i < image.records.size(); ++i) image.records[i].line = i + 1;
    EXPECT_EQ(MergeRuns(image), GetParam().runs);
}

// Records join when one starts exactly where another ends; a single missing byte keeps them apart.
// In the chain case 0-3 and 8-11 are separate until the last record fills 4-7, which leaves one
// run of 12 bytes. Where records overlap, file order decides and not address order: {1, 2, 3} at 0
// and then {8, 9} at 2 give 1, 2, 8, 9. The last case ends at 0x100000000, one more than 32 bits
// can hold, so an end address kept in 32 bits would wrap to 0.
INSTANTIATE_TEST_SUITE_P(
    Merge, MergeRunsCases,
    ::testing::Values(
        MergeCase{"Nothing", {}, {}}, MergeCase{"AdjacentInOrder", {{0, {1, 2}}, {2, {3}}}, {{0, {1, 2, 3}, 1}}},
        MergeCase{"AdjacentOutOfOrder", {{2, {3}}, {0, {1, 2}}}, {{0, {1, 2, 3}, 2}}},
        MergeCase{"GapOfOneByte", {{0, {1}}, {2, {2}}}, {{0, {1}, 1}, {2, {2}, 2}}},
        MergeCase{"RunsInAddressOrder", {{0x100, {1}}, {0x10, {2}}, {0x11, {3}}}, {{0x10, {2, 3}, 2}, {0x100, {1}, 1}}},
        MergeCase{"ChainClosedByALaterRecord",
                  {{0, {1, 1, 1, 1}}, {8, {3, 3, 3, 3}}, {4, {2, 2, 2, 2}}},
                  {{0, {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}, 1}}},
        MergeCase{"OverlapLaterWins", {{0, {1, 2, 3}}, {1, {9}}}, {{0, {1, 9, 3}, 1}}},
        MergeCase{"LaterRecordCoversAnEarlierOne", {{1, {9}}, {0, {1, 2, 3}}}, {{0, {1, 2, 3}, 2}}},
        MergeCase{"OverlapPastTheEnd", {{0, {1, 2, 3}}, {2, {8, 9}}}, {{0, {1, 2, 8, 9}, 1}}},
        MergeCase{"SameStartLineOfTheFirst", {{0, {1}}, {0, {2, 3}}}, {{0, {2, 3}, 1}}},
        MergeCase{"HolesInsideALongRecord", {{0, {1, 2, 3, 4, 5}}, {1, {9}}, {3, {8}}}, {{0, {1, 9, 3, 8, 5}, 1}}},
        MergeCase{
            "TopOfTheAddressSpace", {{0xFFFFFFFE, {1, 2}}, {0xFFFFFFFC, {3, 4}}}, {{0xFFFFFFFC, {3, 4, 1, 2}, 2}}}),
    [](const ::testing::TestParamInfo<MergeCase>& test) { return std::string(test.param.what); });

}  // namespace
}  // namespace zelkar::hexfile
