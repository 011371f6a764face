/*
 * Checks the two transfers that send data after their request: code writes, counted in bytes, and
 * flash images, counted in 64-byte blocks. After the request the probe takes the following reports
 * as raw data until the announced amount has arrived, and only then decodes requests again;
 * AwaitingData tells which state it is in. The fixture fills code memory with a marker first, so
 * the tests can check the bytes written and also that their neighbours were left alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "probe_exchange.h"
#include "simprobe/plain_memory_target.h"

namespace zelkar::sim {
namespace {

using testing::PcQuery;
using testing::ReadAll;
using testing::Req;
using testing::WriteOk;

// Differs from the zero padding of a short last report, so padding written by mistake would show.
constexpr uint8_t kUntouched = 0xEE;

Report WriteCodeRequest(uint16_t address, uint16_t length) {
    return Req(RequestClass::WriteData, ProbeCommand::Code, address, length);
}

Report ImageRequest(uint16_t blocks) { return Req(RequestClass::WriteData, ProbeCommand::FlashImage, 0, blocks); }

// Sends 'bytes' as data reports, 64 per report, the last one zero-padded.
void SendBlocks(SimulatedProbe& probe, const std::vector<uint8_t>& bytes) {
    for (std::size_t offset = 0; offset < bytes.size(); offset += kBlockSize) {
        // Only the last report can be short: 65 bytes go out as 64 and then 1.
        WriteOk(probe, EncodeDataReport(bytes.data() + offset, std::min(kBlockSize, bytes.size() - offset)));
    }
}

std::vector<uint8_t> Sequence(std::size_t length, uint8_t first) {
    std::vector<uint8_t> bytes(length);
    // The values wrap after 0xFF: 256 bytes from 0x10 end with 0x0F.
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

std::vector<uint8_t> CodeAt(SimulatedProbe& probe, uint32_t address, std::size_t length) {
    std::vector<uint8_t> bytes;
    // Wraps as the probe does, so 32 bytes at 0xFFF0 are read from 0xFFF0-0xFFFF and then
    // 0x0000-0x000F.
    for (std::size_t i = 0; i < length; ++i) bytes.push_back(probe.GetTarget().Code()[(address + i) & 0xFFFF]);
    return bytes;
}

class ProbeMemoryWrite : public ::testing::Test {
protected:
    void SetUp() override { std::fill(Code().begin(), Code().end(), kUntouched); }
    std::span<uint8_t, kCodeSpaceSize> Code() { return probe.GetTarget().Code(); }
    SimulatedProbe probe;
};

struct WriteCodeCase {
    uint16_t address;
    uint16_t length;
    friend void PrintTo(const WriteCodeCase& c, std::ostream* os) { *os << c.length << " bytes at " << c.address; }
};

class ProbeWriteCode : public ProbeMemoryWrite, public ::testing::WithParamInterface<WriteCodeCase> {};

TEST_P(ProbeWriteCode, WritesExactlyTheCountedBytes) {
    const auto [address, length] = GetParam();
    const std::vector<uint8_t> bytes = Sequence(length, 0x10);
    WriteOk(probe, WriteCodeRequest(address, length));
    SendBlocks(probe, bytes);

    EXPECT_FALSE(probe.AwaitingData());
    EXPECT_EQ(CodeAt(probe, address, length), bytes);
    // The neighbours wrap as well: for 32 bytes at 0xFFF0 they are 0x0010 and, below, 0xFFEF.
    EXPECT_EQ(Code()[(address + length) & 0xFFFF], kUntouched) << "padding of the last report is not data";
    EXPECT_EQ(Code()[(address - 1) & 0xFFFF], kUntouched);
    EXPECT_EQ(probe.QueuedAnswers(), 0u) << "writes are not acknowledged";
    // The request plus the data reports rounded up: 1 + (65 + 63) / 64 = 3 for 65 bytes, and 2 for
    // 64.
    EXPECT_EQ(probe.WrittenReports().size(), 1u + (length + 63u) / 64u);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ProbeWriteCode,
                         ::testing::Values(WriteCodeCase{0x0100, 1}, WriteCodeCase{0x0100, 64},
                                           WriteCodeCase{0x0100, 65},  // two reports, one byte in the second
                                           WriteCodeCase{0x1234, 256}, WriteCodeCase{0xFFF0, 32}),  // wraps
                         [](const ::testing::TestParamInfo<WriteCodeCase>& test) {
                             return std::to_string(test.param.length) + "BytesAt" + std::to_string(test.param.address);
                         });

TEST_F(ProbeMemoryWrite, SixtyFiveBytesTakeTwoDataReports) {
    WriteOk(probe, WriteCodeRequest(0x0200, 65));
    EXPECT_TRUE(probe.AwaitingData());
    SendBlocks(probe, Sequence(64, 1));
    // A full report does not end the transfer; the byte count does, and one byte is still due. It
    // lands at 0x0200 + 64 = 0x0240.
    EXPECT_TRUE(probe.AwaitingData());
    WriteOk(probe, testing::DataReport({0xAB}));
    EXPECT_FALSE(probe.AwaitingData());
    EXPECT_EQ(Code()[0x0240], 0xAB);
    EXPECT_EQ(Code()[0x0241], kUntouched);
}

TEST_F(ProbeMemoryWrite, ZeroLengthWriteExpectsNoData) {
    WriteOk(probe, WriteCodeRequest(0x0300, 0));
    EXPECT_FALSE(probe.AwaitingData());
    WriteOk(probe, PcQuery());  // decoded as a request again
    EXPECT_EQ(ReadAll(probe).size(), 1u);
}

TEST_F(ProbeMemoryWrite, DataThatLooksLikeARequestIsStillData) {
    WriteOk(probe, WriteCodeRequest(0x0000, 8));
    const Report lookalike = PcQuery();
    // Sent while 8 bytes are due, the PC query is stored instead of answered. Its bytes after the
    // report id, which is not data, fill addresses 0 to 7.
    WriteOk(probe, lookalike);
    EXPECT_TRUE(ReadAll(probe).empty());
    EXPECT_EQ(CodeAt(probe, 0, 8), std::vector<uint8_t>(lookalike.begin() + 1, lookalike.begin() + 9));
}

TEST_F(ProbeMemoryWrite, ImageTransferFillsFlashFromAddressZero) {
    const std::vector<uint8_t> image = Sequence(3 * 64, 0x40);
    WriteOk(probe, ImageRequest(3));
    SendBlocks(probe, image);
    EXPECT_FALSE(probe.AwaitingData());
    EXPECT_EQ(CodeAt(probe, 0, image.size()), image);
    // The image ends at 3 * 64 = 192, so this is the first byte after it.
    EXPECT_EQ(Code()[image.size()], kUntouched);
    EXPECT_EQ(probe.QueuedAnswers(), 0u);
}

TEST_F(ProbeMemoryWrite, ImageBlocksPastTheFlashAreDropped) {
    probe.SetChipId(kChipId8K);
    const std::vector<uint8_t> image(0x2000 + 64, 0x77);  // one block past the 8 KB flash
    // This announces 129 blocks, while the flash holds 128. The last one must still be taken as
    // data, though not stored; otherwise the probe would go on waiting or decode it as a request.
    WriteOk(probe, ImageRequest(static_cast<uint16_t>(image.size() / 64)));
    SendBlocks(probe, image);
    EXPECT_FALSE(probe.AwaitingData());
    EXPECT_EQ(Code()[0x1FFF], 0x77);
    EXPECT_EQ(Code()[0x2000], kUntouched);
}

TEST_F(ProbeMemoryWrite, UnknownWriteDataCommandExpectsNoData) {
    WriteOk(probe, Req(RequestClass::WriteData, ProbeCommand::Xdata, 0x10, 64));
    // An ignored write request must not start a transfer, or the next request would be swallowed
    // as its data.
    EXPECT_FALSE(probe.AwaitingData());
    EXPECT_EQ(probe.IgnoredRequests(), 1u);
}

}  // namespace
}  // namespace zelkar::sim
