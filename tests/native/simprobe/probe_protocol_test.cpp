/*
 * Pins the byte layout of probe reports: requests carry their two 16-bit fields low byte first,
 * answers carry values high byte first, and byte 0 stays zero in both.
 */
#include <gtest/gtest.h>

#include "probe_exchange.h"
#include "simprobe/probe_protocol.h"

namespace zelkar::sim {
namespace {

using testing::HeaderOf;

TEST(ProbeProtocol, EncodesHeaderLittleEndianAndLeavesTheRestZero) {
    // A 200-byte ReadCode at 0x1234 asks for four blocks.
    const Report report = EncodeRequest(RequestClass::ReadBlocks, ProbeCommand::Code, 0x1234, 0x0100);
    // The four blocks of 64 bytes make 256, so the length 0x0100 goes out as 0x00, 0x01, and the
    // address 0x1234 as 0x34, 0x12.
    EXPECT_EQ(HeaderOf(report), (std::array<uint8_t, 8>{0x00, 0x05, 0x0B, 0x00, 0x34, 0x12, 0x00, 0x01}));
    EXPECT_EQ(report[0], 0);
    for (std::size_t i = 9; i < kReportSize; ++i) EXPECT_EQ(report[i], 0) << i;
}

TEST(ProbeProtocol, DecodeReadsWhatEncodeWrote) {
    // The two bytes of 0xBEEF differ, so a byte order swapped on one side only would show.
    const Request request{0x03, 0x0B, 0xBEEF, 0x0041};
    EXPECT_EQ(DecodeRequest(EncodeRequest(request)), request);
}

TEST(ProbeProtocol, DecodeIgnoresReservedBytes) {
    Report report = EncodeRequest(RequestClass::Query, ProbeCommand::ProgramCounter, 0, 0x40);
    // Bytes 1 and 4 lie between the header fields and byte 64 far behind them; what they hold must
    // not change the decoded request.
    report[1] = 0xAA;
    report[4] = 0xBB;
    report[64] = 0xCC;
    EXPECT_EQ(DecodeRequest(report), (Request{0x04, 0x05, 0x0000, 0x0040}));
}

TEST(ProbeProtocol, AnswersCarryValuesHighByteFirst) {
    const Report value = EncodeValueAnswer(0x4820);
    EXPECT_EQ(value[0], 0);
    EXPECT_EQ(value[1], 0x48);
    EXPECT_EQ(value[2], 0x20);
    const Report status = EncodeStatusAnswer(kRunStatusStopped);
    EXPECT_EQ(status[1], 2);
    EXPECT_EQ(status[2], 0);
}

TEST(ProbeProtocol, DataReportPadsAShortBlockWithZeros) {
    const uint8_t byte = 0x5A;
    const Report report = EncodeDataReport(&byte, 1);
    EXPECT_EQ(report[0], 0);
    EXPECT_EQ(report[1], 0x5A);
    for (std::size_t i = 2; i < kReportSize; ++i) EXPECT_EQ(report[i], 0) << i;
}

}  // namespace
}  // namespace zelkar::sim
