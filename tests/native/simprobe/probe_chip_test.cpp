/*
 * Checks what depends on the chip identity: the identify answer, the extent of an erase, and the
 * page size and limit of the flash CRC. The parameterized tests build a probe for each chip case,
 * put bytes in its code space directly or through an image transfer, and compare the answers with
 * the case's layout or with Crc16Xmodem over the same bytes. The remaining tests use the default
 * chip for a whole download sequence, for unknown sub-codes and for debug mode.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <random>
#include <vector>

#include "probe_exchange.h"
#include "simprobe/crc16_xmodem.h"

namespace zelkar::sim {
namespace {

using testing::Ask;
using testing::CrcQuery;
using testing::IdentifyQuery;
using testing::ReadAll;
using testing::Req;
using testing::ValueOf;
using testing::WriteOk;

SimulatedProbe ProbeWithChip(uint16_t chipId) {
    ProbeSettings settings;
    settings.chipId = chipId;
    return SimulatedProbe(settings);
}

// The request announces the image in 64-byte blocks, not bytes, and one data report must follow
// for each: a 128-byte page is announced as 2. The size has to be a multiple of 64, since every
// report takes a full 64 bytes from the vector.
void SendImage(SimulatedProbe& probe, const std::vector<uint8_t>& image) {
    WriteOk(probe, Req(RequestClass::WriteData, ProbeCommand::FlashImage, 0, static_cast<uint16_t>(image.size() / 64)));
    for (std::size_t offset = 0; offset < image.size(); offset += 64) {
        WriteOk(probe, EncodeDataReport(image.data() + offset, 64));
    }
}

struct ChipCase {
    uint16_t chipId;
    uint32_t flashSize;
    uint32_t pageSize;
    friend void PrintTo(const ChipCase& c, std::ostream* os) { *os << std::hex << "chip 0x" << c.chipId; }
};

class ProbeChip : public ::testing::TestWithParam<ChipCase> {};

TEST_P(ProbeChip, IdentifyAnswersTheIdentityHighByteFirst) {
    SimulatedProbe probe = ProbeWithChip(GetParam().chipId);
    const Report answer = Ask(probe, IdentifyQuery());
    EXPECT_EQ(answer[0], 0);
    EXPECT_EQ(answer[1], GetParam().chipId >> 8);
    EXPECT_EQ(answer[2], GetParam().chipId & 0xFF);
    for (std::size_t i = 3; i < kReportSize; ++i) EXPECT_EQ(answer[i], 0) << i;
}

TEST_P(ProbeChip, EraseFillsTheWholeFlashAndNothingElse) {
    SimulatedProbe probe = ProbeWithChip(GetParam().chipId);
    // Code() gives a span over the target's memory, so the checks below see the erase without
    // fetching it again.
    auto code = probe.GetTarget().Code();
    // Filling the whole code space with a value other than 0xFF makes both ends of the erase
    // visible: the flash turns to 0xFF and the first byte after it stays 0x12.
    std::fill(code.begin(), code.end(), uint8_t{0x12});
    WriteOk(probe, Req(RequestClass::Control, ProbeCommand::Chip, kChipErase));
    EXPECT_TRUE(ReadAll(probe).empty()) << "erase has no acknowledgement";
    EXPECT_EQ(probe.EraseCount(), 1u);
    EXPECT_EQ(std::count(code.begin(), code.begin() + GetParam().flashSize, 0xFF), GetParam().flashSize);
    EXPECT_EQ(code[GetParam().flashSize], 0x12);
    EXPECT_EQ(probe.Geometry().flashSize, GetParam().flashSize);
    EXPECT_EQ(probe.Geometry().pageSize, GetParam().pageSize);
}

TEST_P(ProbeChip, CrcOfFirstPageMatchesTheCheckValue) {
    // Leading zeros do not change a CRC that starts at 0: a page ending in
    // "123456789" gives the check value.
    SimulatedProbe probe = ProbeWithChip(GetParam().chipId);
    std::vector<uint8_t> image(GetParam().pageSize, 0);
    std::memcpy(image.data() + image.size() - 9, "123456789", 9);
    SendImage(probe, image);
    EXPECT_EQ(ValueOf(Ask(probe, CrcQuery(0))), 0x31C3);
}

TEST_P(ProbeChip, CrcCoversPagesUpToTheLastIndex) {
    SimulatedProbe probe = ProbeWithChip(GetParam().chipId);
    std::mt19937 random(7);
    std::vector<uint8_t> image(GetParam().flashSize);
    for (auto& byte : image) byte = static_cast<uint8_t>(random());
    SendImage(probe, image);
    // The query names the last page, so the length is one page more than the index: index 4 covers
    // 640 bytes with 128-byte pages and 320 with 64-byte pages. Index 63 is at most 8 KB and stays
    // inside both flash sizes.
    for (uint16_t lastPage : std::initializer_list<uint16_t>{0, 1, 4, 63}) {
        const uint32_t length = (lastPage + 1u) * GetParam().pageSize;
        EXPECT_EQ(ValueOf(Ask(probe, CrcQuery(lastPage))), Crc16Xmodem(image.data(), length)) << lastPage;
    }
}

TEST_P(ProbeChip, CrcStopsAtTheEndOfTheFlash) {
    SimulatedProbe probe = ProbeWithChip(GetParam().chipId);
    // This byte would change the CRC if the range ran on past the flash. The last page index is
    // 0x8000 / 128 - 1 = 255 for the 32 KB layout and 0x2000 / 64 - 1 = 127 for the 8 KB one.
    probe.GetTarget().Code()[GetParam().flashSize] = 0x55;  // beyond the flash
    const uint16_t lastPageOfFlash = static_cast<uint16_t>(GetParam().flashSize / GetParam().pageSize - 1);
    const uint16_t wholeFlash = ValueOf(Ask(probe, CrcQuery(lastPageOfFlash)));
    EXPECT_EQ(ValueOf(Ask(probe, CrcQuery(static_cast<uint16_t>(lastPageOfFlash + 10)))), wholeFlash);
    // The largest index, for which the page count of 0x10000 no longer fits in 16 bits.
    EXPECT_EQ(ValueOf(Ask(probe, CrcQuery(0xFFFF))), wholeFlash);
}

INSTANTIATE_TEST_SUITE_P(Chips, ProbeChip,
                         ::testing::Values(ChipCase{kChipId32K, 0x8000, 128}, ChipCase{kChipId8K, 0x2000, 64},
                                           ChipCase{0x1234, 0x8000, 128}),  // unsupported: the 32 KB layout
                         [](const ::testing::TestParamInfo<ChipCase>& test) {
                             char name[16];
                             std::snprintf(name, sizeof name, "Chip%04X", test.param.chipId);
                             return std::string(name);
                         });

TEST(ProbeChipRequests, EraseThenImageThenCrcLikeADownload) {
    SimulatedProbe probe;  // 0x4820
    WriteOk(probe, Req(RequestClass::Control, ProbeCommand::Chip, kChipErase));
    // 0x100 bytes at 0, 0x80 at 0x200: five 128-byte pages, the gap still erased.
    std::vector<uint8_t> image(0x280, 0xFF);
    for (std::size_t i = 0; i < 0x100; ++i) image[i] = static_cast<uint8_t>(i);
    // The low byte of ~i runs down from 0xFF at 0x200 to 0x80 at 0x27F, so the second part differs
    // from the rising first one.
    for (std::size_t i = 0x200; i < 0x280; ++i) image[i] = static_cast<uint8_t>(~i);
    SendImage(probe, image);
    // Page index 4 ends at 5 * 128 = 0x280, exactly the size of the image.
    EXPECT_EQ(ValueOf(Ask(probe, CrcQuery(4))), Crc16Xmodem(image.data(), image.size()));
}

TEST(ProbeChipRequests, UnknownChipSubCodesAreIgnored) {
    SimulatedProbe probe;
    // Neither an unknown control code nor an unknown query may erase or answer; both only raise
    // the ignored count.
    WriteOk(probe, Req(RequestClass::Control, ProbeCommand::Chip, 0x0001));
    WriteOk(probe, Req(RequestClass::Query, ProbeCommand::Chip, 0x0002, 0x40));
    EXPECT_TRUE(ReadAll(probe).empty());
    EXPECT_EQ(probe.EraseCount(), 0u);
    EXPECT_EQ(probe.IgnoredRequests(), 2u);
}

TEST(ProbeChipRequests, DebugModeFollowsEnterAndLeave) {
    SimulatedProbe probe;
    EXPECT_FALSE(probe.InDebugMode());
    WriteOk(probe, Req(RequestClass::Control, ProbeCommand::DebugMode, kDebugEnter));
    EXPECT_TRUE(probe.InDebugMode());
    WriteOk(probe, Req(RequestClass::Control, ProbeCommand::DebugMode, kDebugLeave));
    EXPECT_FALSE(probe.InDebugMode());
    EXPECT_TRUE(ReadAll(probe).empty());
    EXPECT_EQ(probe.IgnoredRequests(), 0u);
}

}  // namespace
}  // namespace zelkar::sim
