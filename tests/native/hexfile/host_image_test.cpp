// The IDE side's image from a HEX file: the records callback 15 serves,
// in order, ending with one of length 0; errors leave the image as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "hex_text.h"
#include "tests/common/fake_host.h"
#include "image_walk.h"

namespace zelkar::hexfile {
namespace {

using testing::Bytes;
using testing::Data;
using testing::kEof;
using testing::Linear;

// An ImageRecord only points at its bytes. This copy owns them, so two walks can be compared by
// content and a result stays valid after the image is replaced.
struct Served {
    TargetAddress address;
    std::vector<uint8_t> bytes;
    uint32_t wholeLength;
    bool operator==(const Served&) const = default;
};

// GoogleTest finds this by argument type and uses it in failure messages. It gives the byte count,
// not the bytes.
void PrintTo(const Served& s, std::ostream* out) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "{0x%08X, %zu bytes, whole %u}", unsigned(s.address), s.bytes.size(),
                  unsigned(s.wholeLength));
    *out << buf;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

class HostImage : public ::testing::Test {
protected:
    // Walk needs driver.callback, which is null until the host hands it over, so this has to
    // happen before any test body runs.
    HostImage() { host.HandOverCells(); }

    // The walk as the driver sees it; a walk that does not end in a record of
    // length 0 fails the test.
    std::vector<Served> Walk() {
        // The check on the end is not fatal: the records gathered so far are still returned, and
        // the caller's comparison shows how far the walk came.
        const testing::ImageWalk walk = testing::WalkImage(driver.callback);
        EXPECT_TRUE(walk.ended) << "the walk did not end with a record of length 0";
        std::vector<Served> served;
        for (const ImageRecord& r : walk.records) {
            served.push_back({r.address, std::vector<uint8_t>(r.data, r.data + r.length), r.wholeLength});
        }
        return served;
    }

    // The driver is declared before the host because members are built in declaration order and
    // the host is constructed from it. They are destroyed in reverse, so the driver outlives the
    // host.
    testing::CallbackCatcher driver;
    host::FakeHost host{driver};
};

TEST_F(HostImage, ServesOneRecordPerRunInAddressOrder) {
    // sdcc order: vectors and code interleaved, 16-byte records that touch.
    const std::string text = Data(0x0100, {0xA1, 0xA2, 0xA3}) + Data(0x0000, Bytes(16, 0x00)) +
                             Data(0x0010, Bytes(16, 0x10)) + Linear(1) + Data(0x0000, {0xB1, 0xB2}) + Linear(0) +
                             Data(0x0020, Bytes(4, 0x20)) + kEof;
    std::string error;
    ASSERT_TRUE(host.LoadImageFromHexText(text, &error)) << error;
    // Each record carries the size of the whole image, not of its own run: 16 + 16 + 4 + 3 + 2 =
    // 41. The three low records touch and become one run of 36 bytes, although the file starts
    // with the one at 0x0100.
    const std::vector<Served> expected = {
        {CodeAddress(0), Join({Bytes(16, 0x00), Bytes(16, 0x10), Bytes(4, 0x20)}), 41},
        {CodeAddress(0x0100), {0xA1, 0xA2, 0xA3}, 41},
        {CodeAddress(0x010000), {0xB1, 0xB2}, 41},
    };
    EXPECT_EQ(Walk(), expected);

    // Each request is a code 15 callback: three records and the end.
    int asked = 0;
    // Counted before the second walk, which would add its own requests to the same list.
    for (const host::CallbackEvent& e : host.callbacks) asked += e.code == kCallbackNextImageRecord;
    EXPECT_EQ(asked, 4);
    // Walking again gives the same records: nothing is used up.
    EXPECT_EQ(Walk(), expected);
}

TEST_F(HostImage, FileWithoutDataServesOnlyTheEnd) {
    ASSERT_TRUE(host.LoadImageFromHexText(kEof));
    EXPECT_EQ(Walk(), std::vector<Served>{});
}

TEST_F(HostImage, LoadsAFileAndKeepsItsBytes) {
    // The process id keeps test processes running at the same time from sharing a file.
    const std::string path = ::testing::TempDir() + "host_image_" + std::to_string(getpid()) + ".hex";
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // host opens the file.
    std::ofstream(path, std::ios::binary) << Data(0x0003, {1, 2, 3}) + Data(0x0000, {7, 8, 9}) + kEof;
    std::string error;
    const bool loaded = host.LoadImageFromHexFile(path, &error);
    // Removed before the ASSERT, which would leave the test on failure and the file behind.
    std::remove(path.c_str());
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(Walk(), (std::vector<Served>{{CodeAddress(0), {7, 8, 9, 1, 2, 3}, 6}}));
}

struct Rejected {
    const char* what;
    std::string text;
    const char* error;
};

void PrintTo(const Rejected& r, std::ostream* out) { *out << r.what; }

class HostImageRejects : public HostImage, public ::testing::WithParamInterface<Rejected> {};

TEST_P(HostImageRejects, KeepThePreviousImage) {
    // A known image of one byte goes in first. After the failed load the walk must still give
    // exactly that byte, with a whole length of 1.
    ASSERT_TRUE(host.LoadImageFromHexText(Data(0x0040, {0x55}) + kEof));
    std::string error;
    EXPECT_FALSE(host.LoadImageFromHexText(GetParam().text, &error));
    EXPECT_EQ(error, GetParam().error);
    EXPECT_EQ(Walk(), (std::vector<Served>{{CodeAddress(0x0040), {0x55}, 1}}));
}

// Two of the texts start with a good data record, so the fault turns up after some data was
// already accepted. Addresses in the messages are base plus offset: upper half 0x0100 with offset
// 0x0010 gives 0x1000010. In the last case the first byte sits at 0xFFFFFF, which still fits, and
// only the second, at 0x1000000, does not.
INSTANTIATE_TEST_SUITE_P(
    Host, HostImageRejects,
    ::testing::Values(Rejected{"BrokenRecord", Data(0, {1}) + ":03000300020006F4\n" + kEof,
                               "line 2: bad checksum 0xF4 (expected 0xF2)"},
                      Rejected{"PastTheCodeOffset", Data(0, {1}) + Linear(0x0100) + Data(0x0010, {1, 2}) + kEof,
                               "line 3: data at 0x1000010-0x1000011 is past the 24-bit CODE offset"},
                      Rejected{"LastByteOfTheOffsetAndOneMore", Linear(0x00FF) + Data(0xFFFF, {1, 2}) + kEof,
                               "line 2: data at 0xFFFFFF-0x1000000 is past the 24-bit CODE offset"}),
    [](const ::testing::TestParamInfo<Rejected>& test) { return std::string(test.param.what); });

TEST_F(HostImage, UnreadableFileIsNamed) {
    ASSERT_TRUE(host.LoadImageFromHexText(Data(0x0040, {0x55}) + kEof));
    std::string error;
    EXPECT_FALSE(host.LoadImageFromHexFile("/nonexistent/prog.ihx", &error));
    EXPECT_EQ(error, "cannot read /nonexistent/prog.ihx");
    EXPECT_EQ(Walk().size(), 1u);
    // The error argument may be left out; the result alone then tells of the failure.
    EXPECT_FALSE(host.LoadImageFromHexFile("/nonexistent/prog.ihx")) << "no error string wanted";
}

// The two bytes land on 0xFFFFFE and 0xFFFFFF, the last offsets that fit 24 bits. This is the
// accepted side of the limit that the rejected cases cross by one byte.
TEST_F(HostImage, TopOfTheCodeOffsetIsServed) {
    ASSERT_TRUE(host.LoadImageFromHexText(Linear(0x00FF) + Data(0xFFFE, {1, 2}) + kEof));
    EXPECT_EQ(Walk(), (std::vector<Served>{{CodeAddress(0xFFFFFE), {1, 2}, 2}}));
}

TEST_F(HostImage, HandBuiltRecordsStillReplaceAHexImage) {
    ASSERT_TRUE(host.LoadImageFromHexText(Data(0x0000, {1, 2, 3}) + kEof));
    // The record holds a pointer to these bytes, so they have to outlive the walk below.
    static const uint8_t bytes[] = {9, 8};
    host.SetImage({{CodeAddress(0x0200), 2, bytes, 2}});
    EXPECT_EQ(Walk(), (std::vector<Served>{{CodeAddress(0x0200), {9, 8}, 2}}));
    // And a HEX file replaces hand-built records.
    ASSERT_TRUE(host.LoadImageFromHexText(Data(0x0010, {4}) + kEof));
    EXPECT_EQ(Walk(), (std::vector<Served>{{CodeAddress(0x0010), {4}, 1}}));
}

}  // namespace
}  // namespace zelkar::hexfile
