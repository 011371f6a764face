// The simulated probe's faults aimed at one kind of request, let through a
// few reports first, and garbled answers: what the fault matrix relies on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/native/simprobe/probe_exchange.h"

namespace zelkar::sim {
namespace {

using testing::Ask;
using testing::CrcQuery;
using testing::DataReport;
using testing::IdentifyQuery;
using testing::PcQuery;
using testing::ReadAll;
using testing::Req;
using testing::RunRequest;
using testing::StatusQuery;
using testing::ValueOf;
using testing::WriteOk;

// The fixture owns its probe, and gtest builds a new fixture for each test, so aims, fault
// counters and queued answers do not carry over from one test to the next. The tests set an aim,
// arm a fault, then send requests inside and outside the aim and compare what comes back.
class AimedFaults : public ::testing::Test {
protected:
    void SetUp() override {
        probe.GetTarget().SetPc(0x0ABC);
        // Byte i holds i, so GarbledAnswers can compute the expected payload from the address
        // alone.
        for (int i = 0; i < 256; ++i) probe.GetTarget().Code()[i] = static_cast<uint8_t>(i);
    }
    // Hands back the raw read result, so a test can tell a failed read from a timed-out one.
    int ReadInto(Report& report) { return probe.Read(report.data()); }
    SimulatedProbe probe;
};

// The single failure stays armed through the run request and the identify query, and is spent on
// the first PC query. The repeated query then gets through.
TEST_F(AimedFaults, AWriteFailureAimedAtOneQueryLeavesTheOthersAlone) {
    probe.AimFaultsAt(RequestClass::Query, ProbeCommand::ProgramCounter);
    probe.FailNextWrites(1, 1784);
    WriteOk(probe, RunRequest(kRunConnect));
    EXPECT_EQ(ValueOf(Ask(probe, IdentifyQuery())), kChipId32K);
    EXPECT_EQ(probe.Write(PcQuery().data()), 1784u);
    EXPECT_EQ(ValueOf(Ask(probe, PcQuery())), 0x0ABC) << "one failure only";
    EXPECT_TRUE(probe.Connected());
    EXPECT_EQ(probe.FaultsStruck(), 1u);
}

// Go and halt share class and command; just the third argument of the aim separates them, so go
// passes while the failure is armed.
TEST_F(AimedFaults, AnAimWithAParameterTellsSubCodesApart) {
    probe.AimFaultsAt(RequestClass::Control, ProbeCommand::Run, kRunHalt);
    probe.FailNextWrites(1);
    WriteOk(probe, RunRequest(kRunGo));
    EXPECT_NE(probe.Write(RunRequest(kRunHalt).data()), 0u);
    EXPECT_TRUE(probe.Running()) << "the halt never arrived";
}

// A data report that fails is lost to the probe, which still counts on it:
// the next report, whatever it is, is taken as data.
TEST_F(AimedFaults, AFailureAfterTheFirstWritesStrikesTheMiddleOfATransfer) {
    probe.AimFaultsAt(RequestClass::WriteData, ProbeCommand::Code);
    // The request and the data reports after it all count towards the aim: the request and the
    // 0x11 report use up the two let through, and the 0x22 report is struck.
    probe.FailNextWrites(1, kErrorGeneralFailure, 2);
    WriteOk(probe, Req(RequestClass::WriteData, ProbeCommand::Code, 0x0100, 128));
    WriteOk(probe, DataReport({0x11}));
    EXPECT_EQ(probe.Write(DataReport({0x22}).data()), kErrorGeneralFailure);
    EXPECT_TRUE(probe.AwaitingData());
    WriteOk(probe, PcQuery());
    EXPECT_FALSE(probe.AwaitingData());
    EXPECT_EQ(probe.QueuedAnswers(), 0u) << "the PC query went into code memory";
    // 128 bytes take two reports of 64. The first filled 0x0100 to 0x013F, so the PC query lands
    // at 0x0140 and its second payload byte at 0x0141.
    EXPECT_EQ(probe.GetTarget().Code()[0x0140 + 1], 0x04);
}

TEST_F(AimedFaults, AnswerFaultsStrikeOnlyTheAimedRequest) {
    probe.AimFaultsAt(RequestClass::Query, ProbeCommand::Run, kRunGo);
    probe.DropAnswers(true);
    probe.ReportFalseRunStatus(5, 2);
    WriteOk(probe, RunRequest(kRunGo));
    EXPECT_EQ(Ask(probe, StatusQuery(kRunStep))[1], kRunStatusRunning) << "not aimed: true and answered";
    WriteOk(probe, StatusQuery(kRunGo));
    EXPECT_TRUE(ReadAll(probe).empty());
    probe.DropAnswers(false);
    EXPECT_EQ(Ask(probe, StatusQuery(kRunGo))[1], kRunStatusStopped) << "aimed: the false status";
    // The first aimed query counts twice, for its false status and for the drop, the second once:
    // 2 + 1 = 3.
    EXPECT_EQ(probe.FaultsStruck(), 3u) << "the drop and two false statuses";
}

TEST_F(AimedFaults, AnAimedReadFailureWaitsForAnAnswerOfTheAimedRequest) {
    probe.AimFaultsAt(RequestClass::Query, ProbeCommand::ProgramCounter);
    probe.FailNextReads(1);
    EXPECT_EQ(ValueOf(Ask(probe, IdentifyQuery())), kChipId32K);
    WriteOk(probe, PcQuery());
    Report answer{};
    EXPECT_EQ(ReadInto(answer), kReadFailed);
    // A failed read must not consume the answer, or the host could not recover by reading again.
    ASSERT_EQ(ReadInto(answer), kReadOk) << "the answer stayed queued";
    EXPECT_EQ(ValueOf(answer), 0x0ABC);
}

TEST_F(AimedFaults, ADelayAndACrcCorruptionKeepToTheirAim) {
    // Taken before any fault is armed, as the reference for the corrupted value below.
    const uint16_t right = ValueOf(Ask(probe, CrcQuery(0)));
    probe.AimFaultsAt(RequestClass::Query, ProbeCommand::FlashImage);
    probe.DelayNextAnswer();
    probe.CorruptCrcAnswers(1, 0x0001);
    EXPECT_EQ(ValueOf(Ask(probe, PcQuery())), 0x0ABC) << "not held back, and no CRC";
    WriteOk(probe, CrcQuery(0));
    Report answer{};
    // Both faults hit the same answer: the delay costs one timed-out read, then the answer arrives
    // with its lowest CRC bit flipped.
    EXPECT_EQ(ReadInto(answer), kReadTimedOut);
    ASSERT_EQ(ReadInto(answer), kReadOk);
    EXPECT_EQ(ValueOf(answer), right ^ 0x0001);
}

// The first `after` reports pass, the next `reports` are struck: 1 and 1 spoil the second of four.
// Lost reports shorten `truthful`, the other kinds keep it at four entries.
struct GarbleCase {
    const char* name;
    Garble how;
    unsigned reports;
    unsigned after;
    // What the host gets of a 256-byte code read (4 reports of 64 bytes,
    // byte i = i): how many reports, and whether each carries the truth.
    std::vector<bool> truthful;
};

class GarbledAnswers : public AimedFaults, public ::testing::WithParamInterface<GarbleCase> {};

TEST_P(GarbledAnswers, ReplaceOrLoseThePayload) {
    const GarbleCase& c = GetParam();
    probe.AimFaultsAt(RequestClass::ReadBlocks, ProbeCommand::Code);
    probe.GarbleAnswers(c.reports, c.how, c.after);
    WriteOk(probe, Req(RequestClass::ReadBlocks, ProbeCommand::Code, 0, 256));
    const std::vector<Report> answers = ReadAll(probe);
    // Must stop the test on a mismatch, since the loop indexes `truthful` by answer number.
    ASSERT_EQ(answers.size(), c.truthful.size());
    for (std::size_t k = 0; k < answers.size(); ++k) {
        bool truth = answers[k][0] == 0;
        bool zeros = answers[k][0] == 0;
        for (int i = 1; i <= 64; ++i) {
            // Payload starts at index 1, after the zero byte: report 1 begins with 64, report 3
            // ends with 64 * 3 + 64 - 1 = 255.
            truth = truth && answers[k][i] == static_cast<uint8_t>(64 * k + i - 1);
            zeros = zeros && answers[k][i] == 0;
        }
        EXPECT_EQ(truth, c.truthful[k]) << "report " << k;
        if (!c.truthful[k] && c.how == Garble::Zeros) {
            EXPECT_TRUE(zeros) << "report " << k;
        }
        // Noise has to leave at least one non-zero byte, which keeps it distinct from the Zeros
        // kind.
        if (!c.truthful[k] && c.how == Garble::Noise) {
            EXPECT_FALSE(zeros) << "report " << k;
        }
    }
    EXPECT_EQ(ValueOf(Ask(probe, PcQuery())), 0x0ABC) << "an answer of another kind is untouched";
}

INSTANTIATE_TEST_SUITE_P(Kinds, GarbledAnswers,
                         ::testing::Values(GarbleCase{"ZerosForAll", Garble::Zeros, 4, 0, {false, false, false, false}},
                                           GarbleCase{
                                               "NoiseForTheSecond", Garble::Noise, 1, 1, {true, false, true, true}},
                                           GarbleCase{"ShortAfterTheFirst", Garble::Lost, 3, 1, {true}},
                                           GarbleCase{"TheLastLost", Garble::Lost, 1, 3, {true, true, true}}),
                         [](const ::testing::TestParamInfo<GarbleCase>& test) { return std::string(test.param.name); });

// No aim is set, so the garbling falls on the first answer, the status. Asking again gives the
// true status, so one emptied answer merely delays a polling host.
TEST_F(AimedFaults, AnEmptiedStatusAnswerReadsAsNotStopped) {
    probe.GarbleAnswers(1, Garble::Zeros);
    WriteOk(probe, RunRequest(kRunStep));
    EXPECT_EQ(Ask(probe, StatusQuery(kRunStep))[1], 0);
    EXPECT_EQ(Ask(probe, StatusQuery(kRunStep))[1], kRunStatusStopped);
}

TEST_F(AimedFaults, ClearingTheFaultsEndsThemAndTheAim) {
    probe.AimFaultsAt(RequestClass::Query, ProbeCommand::ProgramCounter);
    probe.FailNextWrites(3);
    probe.DropAnswers(true);
    probe.GarbleAnswers(2, Garble::Noise);
    probe.ClearFaults();
    EXPECT_EQ(ValueOf(Ask(probe, PcQuery())), 0x0ABC);
    probe.FailNextWrites(1);
    // Identify lies outside the earlier aim, so it would pass here if ClearFaults had left that
    // aim in place.
    EXPECT_NE(probe.Write(IdentifyQuery().data()), 0u) << "without an aim every request is struck";
}

}  // namespace
}  // namespace zelkar::sim
