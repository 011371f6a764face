/*
 * Checks the block reads of each memory space, from the request to the bytes in the answers.
 * FillTarget gives every space its own pattern, the probe is asked for a range, and the joined
 * payload of all answers is compared with bytes that Expected takes straight from the target's
 * arrays. The cases cover wrapping at 0xFFFF, the split between RAM and SFRs at 0x80, zeros past
 * 0xFF, and counts that are not whole blocks. Two further tests cover an unknown space and the
 * order of two queued reads.
 */
#include <gtest/gtest.h>

#include <vector>

#include "probe_exchange.h"

namespace zelkar::sim {
namespace {

using testing::ReadAll;
using testing::Req;
using testing::WriteOk;

// Where an expected run of answer bytes comes from.
enum class Source { Code, Xdata, Iram, Sfr, Zero };

struct Piece {
    Source source;
    // For Sfr, index 0 is address 0x80, so address 0xC0 is index 0x40. Zero does not use it.
    uint32_t start;  // index into the source array
    uint32_t length;
};

struct ReadCase {
    const char* name;
    ProbeCommand space;
    uint16_t address;
    uint16_t count;
    std::vector<Piece> expected;  // all answer bytes, in order
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

// Every space filled with its own pattern so a byte shows where it came from.
void FillTarget(Target& target) {
    // Adding i >> 8 shifts the pattern in each 256-byte page, so a read that is off by a whole
    // page shows: index 0 holds 0x00 and index 0x100 holds 0x01.
    for (uint32_t i = 0; i < kCodeSpaceSize; ++i) target.Code()[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    for (uint32_t i = 0; i < kXdataSpaceSize; ++i) target.Xdata()[i] = static_cast<uint8_t>(i * 13 + 5 + (i >> 8));
    for (uint32_t i = 0; i < kIramSize; ++i) target.Iram()[i] = static_cast<uint8_t>(i);
    // Upper RAM rises from 0x80 while the SFRs fall from 0xFF, and the two never match at the same
    // address, so mixing up direct and indirect access shows at each byte.
    for (uint32_t i = 0; i < kSfrCount; ++i) target.Sfr()[i] = static_cast<uint8_t>(0xFF - i);
}

// A piece must stay inside its array, because nothing wraps here: a read across 0xFFFF is written
// as two pieces. The bytes come from the target as it is at the time of the call.
std::vector<uint8_t> Expected(Target& target, const std::vector<Piece>& pieces) {
    std::vector<uint8_t> bytes;
    for (const Piece& piece : pieces) {
        for (uint32_t i = 0; i < piece.length; ++i) {
            const uint32_t at = piece.start + i;
            switch (piece.source) {
                case Source::Code: bytes.push_back(target.Code()[at]); break;
                case Source::Xdata: bytes.push_back(target.Xdata()[at]); break;
                case Source::Iram: bytes.push_back(target.Iram()[at]); break;
                case Source::Sfr: bytes.push_back(target.Sfr()[at]); break;
                case Source::Zero: bytes.push_back(0); break;
            }
        }
    }
    return bytes;
}

class ProbeMemoryRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProbeMemoryRead, AnswersCountOver64BlocksOfTheSpace) {
    const ReadCase& c = GetParam();
    SimulatedProbe probe;
    FillTarget(probe.GetTarget());

    WriteOk(probe, Req(RequestClass::ReadBlocks, c.space, c.address, c.count));
    const std::vector<Report> answers = ReadAll(probe);

    std::vector<uint8_t> payload;
    for (const Report& answer : answers) {
        EXPECT_EQ(answer[0], 0) << "report id";
        // Drops the report id and keeps the rest, padding included, so the expected pieces must
        // account for every byte of each block.
        payload.insert(payload.end(), answer.begin() + 1, answer.end());
    }
    // Integer division matches the rule that only whole blocks are answered: 0x3F gives 0, 0x41
    // gives 1 and 0x100 gives 4.
    EXPECT_EQ(answers.size(), c.count / 64u);
    EXPECT_EQ(payload, Expected(probe.GetTarget(), c.expected));
    EXPECT_EQ(probe.IgnoredRequests(), 0u);
}

// Each case's pieces add up to its count rounded down to 64. DataAcross80, for example, reads 64
// bytes from 0x70: 16 from RAM up to 0x7F, then 48 from SFR index 0. SfrPastFF starts at 0xF0,
// gets the last 16 SFRs and then 48 zeros.
INSTANTIATE_TEST_SUITE_P(
    Spaces, ProbeMemoryRead,
    ::testing::Values(
        // 200 bytes at 0x1234 travel as count 0x0100: four blocks.
        ReadCase{"Code200At1234", ProbeCommand::Code, 0x1234, 0x0100, {{Source::Code, 0x1234, 256}}},
        ReadCase{"CodeOneBlock", ProbeCommand::Code, 0x0000, 0x0040, {{Source::Code, 0, 64}}},
        ReadCase{"CodeWrapsPastFFFF",
                 ProbeCommand::Code,
                 0xFFC0,
                 0x0080,
                 {{Source::Code, 0xFFC0, 64}, {Source::Code, 0, 64}}},
        ReadCase{"Xdata", ProbeCommand::Xdata, 0x4321, 0x00C0, {{Source::Xdata, 0x4321, 192}}},
        ReadCase{"XdataWrapsPastFFFF",
                 ProbeCommand::Xdata,
                 0xFFE0,
                 0x0040,
                 {{Source::Xdata, 0xFFE0, 32}, {Source::Xdata, 0, 32}}},
        // Direct addressing: lower RAM, then the SFRs from 0x80.
        ReadCase{"DataWhole", ProbeCommand::Data, 0x00, 0x0100, {{Source::Iram, 0, 128}, {Source::Sfr, 0, 128}}},
        ReadCase{"DataAcross80", ProbeCommand::Data, 0x70, 0x0040, {{Source::Iram, 0x70, 16}, {Source::Sfr, 0, 48}}},
        ReadCase{"DataPastFF", ProbeCommand::Data, 0xC0, 0x0080, {{Source::Sfr, 0x40, 64}, {Source::Zero, 0, 64}}},
        ReadCase{"SfrRegisterRefresh", ProbeCommand::Sfr, 0x80, 0x0080, {{Source::Sfr, 0, 128}}},
        ReadCase{"SfrPastFF", ProbeCommand::Sfr, 0xF0, 0x0040, {{Source::Sfr, 0x70, 16}, {Source::Zero, 0, 48}}},
        // Indirect addressing: 0x80-0xFF is upper RAM, not the SFRs.
        ReadCase{"IdataWhole", ProbeCommand::Idata, 0x00, 0x0100, {{Source::Iram, 0, 256}}},
        ReadCase{"IdataPastFF", ProbeCommand::Idata, 0xF0, 0x0040, {{Source::Iram, 0xF0, 16}, {Source::Zero, 0, 48}}},
        ReadCase{"IdataFarPastFF", ProbeCommand::Idata, 0x1234, 0x0040, {{Source::Zero, 0, 64}}},
        ReadCase{"CountZeroAnswersNothing", ProbeCommand::Code, 0x0100, 0x0000, {}},
        ReadCase{"CountBelowABlockAnswersNothing", ProbeCommand::Code, 0x0100, 0x003F, {}},
        ReadCase{"RemainderOfCountIsDropped", ProbeCommand::Code, 0x0100, 0x0041, {{Source::Code, 0x100, 64}}}),
    [](const ::testing::TestParamInfo<ReadCase>& test) { return std::string(test.param.name); });

TEST(ProbeMemoryReadRequests, UnknownSpaceIsIgnoredWithoutAnswer) {
    SimulatedProbe probe;
    WriteOk(probe, Req(RequestClass::ReadBlocks, static_cast<ProbeCommand>(0x06), 0, 0x40));
    EXPECT_TRUE(ReadAll(probe).empty());
    EXPECT_EQ(probe.IgnoredRequests(), 1u);
}

TEST(ProbeMemoryReadRequests, SecondReadQueuesBehindTheFirst) {
    SimulatedProbe probe;
    FillTarget(probe.GetTarget());
    WriteOk(probe, Req(RequestClass::ReadBlocks, ProbeCommand::Code, 0x0000, 0x40));
    WriteOk(probe, Req(RequestClass::ReadBlocks, ProbeCommand::Xdata, 0x0000, 0x40));
    const std::vector<Report> answers = ReadAll(probe);
    ASSERT_EQ(answers.size(), 2u);
    // The patterns start with 0x00 for code and 0x05 for XDATA, so answers in the wrong order
    // would fail.
    EXPECT_EQ(answers[0][1], probe.GetTarget().Code()[0]);
    EXPECT_EQ(answers[1][1], probe.GetTarget().Xdata()[0]);
}

}  // namespace
}  // namespace zelkar::sim
