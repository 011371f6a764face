// Our reader against python3-intelhex on the same files: sdcc-built programs
// and generated files (extended addresses, 64 KB crossings, long records,
// lower case, CR LF). Every data byte, every contiguous segment (MergeRuns)
// and, where the image fits a CODE address, the IDE side's image walk
// must agree with what intelhex reads.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hexfile/intel_hex.h"
#include "hex_text.h"
#include "tests/common/fake_host.h"
#include "image_walk.h"

namespace zelkar::hexfile {
namespace {

using Bytes = std::map<uint64_t, uint8_t>;
using Segments = std::vector<std::pair<uint64_t, uint64_t>>;  // [start, end)

// AskOracle also uses this value when there is no Python at all, so both cases lead to a skipped
// test and not a failed one.
constexpr int kNoOracle = 3;  // intelhex_oracle.py: module missing

// The status is the script's exit code, or -1 when it could not be started or did not exit
// normally. Segments and bytes are filled only when it is 0.
struct OracleView {
    int status = -1;
    std::string output;  // the whole answer, shown when it is not a clean read
    Segments segments;
    Bytes bytes;
};

// Makes one shell word of any path. Inside single quotes only the quote itself is special, so it
// closes the string, adds an escaped quote and opens a new one: it's becomes 'it'\''s'.
std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

OracleView AskOracle(const std::string& path) {
    OracleView view;
    const std::string python = ZELKAR_INTELHEX_PYTHON;
    if (python.empty()) {
        view.status = kNoOracle;
        view.output = "no python3 found at configure time";
        return view;
    }
    // popen passes this line to a shell, hence the quoting. Error output joins the normal output,
    // so a Python message ends up in the text the test shows.
    const std::string command = Quoted(python) + " " + Quoted(ZELKAR_INTELHEX_ORACLE) + " " + Quoted(path) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        view.output = "cannot run " + command;
        // The status is still -1 here, which fails the test instead of skipping it.
        return view;
    }
    // The output is read to its end before pclose, which waits for the child; a child blocked on a
    // full pipe would never finish.
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) view.output.append(buffer, got);
    const int status = pclose(pipe);
    // A child ended by a signal has no exit code and counts as -1.
    view.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (view.status != 0) return view;

    std::istringstream lines(view.output);
    std::string kind;
    uint64_t a, b;
    // Each line is a word and two hexadecimal numbers: start and end for a segment, address and
    // value for a byte. std::hex stays set on the stream, so it covers both numbers.
    while (lines >> kind >> std::hex >> a >> b) {
        if (kind == "segment") view.segments.push_back({a, b});
        if (kind == "byte") view.bytes[a] = uint8_t(b);
    }
    return view;
}

Bytes BytesOf(const std::vector<HexRecord>& records) {
    Bytes bytes;
    for (const HexRecord& r : records) {
        // A later record overwrites an earlier one at the same address, the rule MergeRuns follows
        // too. The sum is made in 64 bits so that it cannot wrap at the top of the 32-bit space.
        for (size_t i = 0; i < r.data.size(); ++i) bytes[uint64_t(r.address) + i] = r.data[i];
    }
    return bytes;
}

Segments SegmentsOf(const std::vector<HexRecord>& runs) {
    Segments segments;
    // The end is one past the last byte and may be 0x100000000, so it needs 64 bits.
    for (const HexRecord& r : runs) segments.push_back({r.address, uint64_t(r.address) + r.data.size()});
    return segments;
}

std::string Hex(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}

// The first difference of two byte maps, or "" when they are equal; a whole
// map dump would bury it.
std::string FirstDifference(const Bytes& ours, const Bytes& theirs) {
    // Both maps are sorted by address, so stepping through them together stops at the lowest
    // address where they differ.
    auto o = ours.begin();
    auto t = theirs.begin();
    for (; o != ours.end() && t != theirs.end(); ++o, ++t) {
        if (o->first != t->first) return "ours has " + Hex(o->first) + ", intelhex " + Hex(t->first);
        if (o->second != t->second)
            return "at " + Hex(o->first) + ": ours " + Hex(o->second) + ", intelhex " + Hex(t->second);
    }
    // Everything up to here was equal, so one map is the start of the other and its first extra
    // address is the difference.
    if (o != ours.end()) return "ours goes on at " + Hex(o->first);
    if (t != theirs.end()) return "intelhex goes on at " + Hex(t->first);
    if (ours.size() != theirs.size()) return "sizes differ";
    return "";
}

// Everything our side makes of `path` against the oracle's view of it.
void CompareWithOracle(const std::string& path, const OracleView& oracle) {
    // An ASSERT in here leaves only this function; the calling tests do nothing after it.
    const HexReadResult read = ReadIntelHexFile(path);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_FALSE(oracle.bytes.empty()) << "the oracle read no data: " << oracle.output.substr(0, 400);

    EXPECT_EQ(FirstDifference(BytesOf(read.image.records), oracle.bytes), "") << path;
    const std::vector<HexRecord> runs = MergeRuns(read.image);
    EXPECT_EQ(SegmentsOf(runs), oracle.segments) << path;

    // The end is exclusive, so data whose last byte is at 0xFFFFFF still goes through the walk.
    if (oracle.segments.back().second > 0x1000000) return;  // past a CODE address's 24-bit offset
    testing::CallbackCatcher driver;
    host::FakeHost host(driver);
    host.HandOverCells();
    ASSERT_NE(driver.callback, nullptr);
    std::string error;
    ASSERT_TRUE(host.LoadImageFromHexFile(path, &error)) << error;
    const testing::ImageWalk walk = testing::WalkImage(driver.callback);
    EXPECT_TRUE(walk.ended);
    Segments served;
    Bytes servedBytes;
    for (const ImageRecord& r : walk.records) {
        EXPECT_EQ(SpaceOf(r.address), kSpaceCode) << "not a CODE address: " << Hex(r.address);
        // Every served record must state the size of the whole image, which is the number of
        // distinct addresses the oracle read.
        EXPECT_EQ(r.wholeLength, oracle.bytes.size());
        // The served address has the memory space in it as well; the mask leaves the offset that
        // the oracle's plain addresses can be compared with.
        const uint64_t offset = r.address & kOffsetMask;
        served.push_back({offset, offset + r.length});
        for (uint32_t i = 0; i < r.length; ++i) servedBytes[offset + i] = r.data[i];
    }
    EXPECT_EQ(served, oracle.segments);
    EXPECT_EQ(FirstDifference(servedBytes, oracle.bytes), "");
}

// A macro and not a function, because GTEST_SKIP and ASSERT_EQ return from the function they stand
// in, and that has to be the test body. It also declares the view in the caller's scope.
#define ASK_ORACLE_OR_SKIP(view, path)                         \
    const OracleView view = AskOracle(path);                   \
    if (view.status == kNoOracle) GTEST_SKIP() << view.output; \
    ASSERT_EQ(view.status, 0) << "intelhex did not read " << path << ": " << view.output

class SdccPrograms : public ::testing::TestWithParam<const char*> {};

TEST_P(SdccPrograms, ReadAsIntelhexReadsThem) {
    const std::string path = std::string(ZELKAR_HEX_PROGRAMS) + "/" + GetParam() + ".ihx";
    ASK_ORACLE_OR_SKIP(oracle, path);
    CompareWithOracle(path, oracle);
}

INSTANTIATE_TEST_SUITE_P(Oracle, SdccPrograms, ::testing::Values("blink", "tables", "tables_8000"),
                         [](const ::testing::TestParamInfo<const char*>& test) { return std::string(test.param); });

// A random, valid HEX file without overlapping data, and the bytes it holds.
struct Generator {
    // Serves as the test's name and as the file's name, so it has to suit both: letters, digits
    // and underscores.
    const char* what;
    // A fixed seed repeats the same file on each run with one standard library. Another library
    // may give another file, as the distribution's algorithm is not laid down by the standard.
    uint32_t seed;
    int records;
    uint64_t low, high;  // data lies in [low, high)
    unsigned maxLength;  // 1-255 data bytes a record
    // With neither kind of base record the base stays 0, so such a case must keep its data below
    // 0x10000.
    bool segments;       // may use 02 records
    bool linear;         // may use 04 records
    bool lowerCase = false;
    bool crlf = false;
    bool extras = false;  // blank lines and start address records
};

void PrintTo(const Generator& g, std::ostream* out) { *out << g.what; }

struct Generated {
    std::string text;
    Bytes bytes;
};

Generated Generate(const Generator& g) {
    std::mt19937 random(g.seed);
    // A number from 0 to n - 1. n must be at least 1, as n - 1 would wrap for 0.
    auto below = [&](uint64_t n) { return uint64_t(std::uniform_int_distribution<uint64_t>(0, n - 1)(random)); };
    const std::string eol = g.crlf ? "\r\n" : "\n";
    Generated out;
    std::map<uint64_t, uint64_t> used;  // start -> end of data placed so far
    uint64_t base = 0;
    auto emit = [&](std::string line) {
        line.pop_back();  // Record's "\n"
        if (g.lowerCase) {
            for (char& c : line) c = char(std::tolower(static_cast<unsigned char>(c)));
        }
        out.text += line + eol;
    };
    // Placed ranges never overlap each other, so only the two neighbours of `start` can be in the
    // way: the first range at or after it and the one before. Touching is allowed: with 0x10-0x20
    // placed, 0x20-0x24 is free, since the earlier end is not greater than the new start.
    auto overlaps = [&](uint64_t start, uint64_t end) {
        auto next = used.lower_bound(start);
        if (next != used.end() && next->first < end) return true;
        return next != used.begin() && std::prev(next)->second > start;
    };

    // Chosen up front. If no place is found for that record, the file gets no start address
    // record.
    const int startRecordAfter = int(below(uint64_t(g.records)));
    for (int n = 0; n < g.records; ++n) {
        const unsigned length = 1 + unsigned(below(g.maxLength));
        uint64_t address = 0;
        bool placed = false;
        // A crowded range may have no gap left of this length. After 200 tries the record is
        // dropped, so a file can hold fewer records than asked for.
        for (int attempt = 0; attempt < 200 && !placed; ++attempt) {
            const uint64_t firstPage = (g.low >> 16) + 1, lastPage = (g.high - 1) >> 16;  // 64 KB boundaries inside
            // Crossing takes at least two bytes, one on each side. With length 4 the start lies 1
            // to 3 bytes below the boundary, so 0xFFFD-0xFFFF for the first one. A range inside
            // one 64 KB page has firstPage above lastPage and never gets here.
            if (length > 1 && firstPage <= lastPage && below(3) == 0) {
                // Straddle a 64 KB boundary.
                address = ((firstPage + below(lastPage - firstPage + 1)) << 16) - 1 - below(length - 1);
            } else {
                // The + 1 lets the last byte reach high - 1: 16 bytes in 0x8000-0x9000 start at
                // 0x8FF0 at the latest.
                address = g.low + below(g.high - g.low - length + 1);
            }
            // The range is checked again because a record placed across a boundary can stick out
            // at either end.
            placed = address >= g.low && address + length <= g.high && !overlaps(address, address + length);
        }
        if (!placed) continue;

        // Keep the base when the record's offset fits it, now and then anyway
        // write a new one.
        const bool fits = address >= base && address - base <= 0xFFFF;
        if (!fits || ((g.segments || g.linear) && below(8) == 0)) {
            // The lowest segment whose offset 0xFFFF still reaches the address, rounded up. For
            // 0x12345 it is 0x235, which reaches 0x1234F, while 0x234 stops at 0x1233F.
            const uint64_t lowSeg = address > 0xFFFF ? (address - 0xFFFF + 15) / 16 : 0;
            // The highest segment that does not start above the address, capped at 16 bits. Beyond
            // 0x10FFEF the lowest needed segment is over that cap, so no segment is possible.
            const uint64_t highSeg = std::min<uint64_t>(address / 16, 0xFFFF);
            const bool segmentPossible = g.segments && lowSeg <= highSeg;
            const bool useSegment = segmentPossible && (!g.linear || below(2) == 0);
            if (useSegment) {
                // The lowest segment gives the highest offset, so a record there
                // often runs past offset FFFF.
                const uint64_t segment = below(3) == 0 ? lowSeg : lowSeg + below(highSeg - lowSeg + 1);
                emit(testing::Segment(uint16_t(segment)));
                base = segment << 4;
            } else if (g.linear) {
                emit(testing::Linear(uint16_t(address >> 16)));
                base = address & ~uint64_t(0xFFFF);
            } else {
                // ADD_FAILURE does not leave the function, so the return is needed to stop with a
                // base that would give a wrong offset.
                ADD_FAILURE() << g.what << ": no base reaches " << Hex(address);
                return out;
            }
        }
        std::vector<uint8_t> data(length);
        for (uint8_t& b : data) b = uint8_t(below(256));
        // The cast loses nothing: the base was kept or chosen so that the difference is at most
        // 0xFFFF.
        emit(testing::Data(uint16_t(address - base), data));
        used[address] = address + length;
        for (unsigned i = 0; i < length; ++i) out.bytes[address + i] = data[i];

        if (g.extras && below(10) == 0) out.text += eol;
        // One start address record: intelhex refuses a second.
        if (g.extras && n == startRecordAfter) emit(testing::Record(below(2) ? 3 : 5, 0, {0x00, 0x00, 0x01, 0x23}));
    }
    emit(testing::kEof);
    return out;
}

class GeneratedFiles : public ::testing::TestWithParam<Generator> {};

TEST_P(GeneratedFiles, ReadAsIntelhexReadsThem) {
    const Generated generated = Generate(GetParam());
    ASSERT_FALSE(generated.bytes.empty());
    const std::filesystem::path folder = ZELKAR_HEX_WORK;
    std::filesystem::create_directories(folder);
    // The file stays in the work folder under the case's name, and the next run overwrites it.
    const std::string path = (folder / (std::string(GetParam().what) + ".hex")).string();
    std::ofstream(path, std::ios::binary) << generated.text;

    ASK_ORACLE_OR_SKIP(oracle, path);
    // The generator's own record of the bytes keeps the oracle honest too.
    EXPECT_EQ(FirstDifference(generated.bytes, oracle.bytes), "") << "generator and intelhex disagree on " << path;
    CompareWithOracle(path, oracle);
}

// Small64K has no base records and stays within the first 64 KB. DenseOneBank packs up to 400
// records into 4096 bytes, so many touch and merge. TopOf4GB lies above the 24-bit offset, so it
// is compared for bytes and runs but not walked through the host.
INSTANTIATE_TEST_SUITE_P(Oracle, GeneratedFiles,
                         ::testing::Values(Generator{"Small64K", 1, 60, 0, 0x10000, 32, false, false},
                                           Generator{"BankedLinear", 2, 120, 0, 0x40000, 255, false, true},
                                           Generator{"Segments1MB", 3, 120, 0, 0x100000, 255, true, false},
                                           Generator{"MixedLowerCaseCrLf", 4, 120, 0, 0x100000, 64, true, true, true,
                                                     true, true},
                                           Generator{"DenseOneBank", 5, 400, 0x8000, 0x9000, 16, false, true},
                                           Generator{"TopOf4GB", 6, 60, 0xFFF00000, 0x100000000, 255, false, true}),
                         [](const ::testing::TestParamInfo<Generator>& test) { return std::string(test.param.what); });

}  // namespace
}  // namespace zelkar::hexfile
