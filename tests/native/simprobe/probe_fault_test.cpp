/*
 * Checks the faults a test can inject into the probe: failing writes and reads, dropped or late
 * answers, false run status, wrong CRCs and an unplugged device. Each test arms a fault, talks to
 * the probe as a host would, and checks what the host sees as well as what the probe did. Faults
 * with a count or a single use must wear off by themselves, so most of these tests go on to a
 * normal exchange. Order matters, because answers wait in a queue and come out oldest first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "probe_exchange.h"

namespace zelkar::sim {
namespace {

using testing::Ask;
using testing::CrcQuery;
using testing::IdentifyQuery;
using testing::PcQuery;
using testing::ReadAll;
using testing::RunRequest;
using testing::StatusQuery;
using testing::ValueOf;
using testing::WriteOk;

int ReadInto(SimulatedProbe& probe, Report& report) { return probe.Read(report.data()); }

class ProbeFaults : public ::testing::Test {
protected:
    // A PC that is easy to recognize, so a PC answer can be told from other answers and from an
    // empty report.
    void SetUp() override { probe.GetTarget().SetPc(0x0ABC); }
    SimulatedProbe probe;
};

struct WriteFailureCase {
    unsigned count;
    uint32_t errorCode;
    friend void PrintTo(const WriteFailureCase& c, std::ostream* os) {
        *os << c.count << " writes fail with " << c.errorCode;
    }
};

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ProbeFailingWrites : public ProbeFaults, public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(ProbeFailingWrites, FailWithTheCodeAndReachNothing) {
    const auto [count, errorCode] = GetParam();
    probe.FailNextWrites(count, errorCode);
    for (unsigned i = 0; i < count; ++i) {
        EXPECT_EQ(probe.Write(RunRequest(kRunConnect).data()), errorCode) << i;
    }
    EXPECT_FALSE(probe.Connected());
    // A failed write leaves no trace in the record, and the connect request it carried is not
    // acted on.
    EXPECT_TRUE(probe.Record().empty());
    // Exactly count writes fail; the next one gets through.
    WriteOk(probe, RunRequest(kRunConnect));
    EXPECT_TRUE(probe.Connected());
}

INSTANTIATE_TEST_SUITE_P(Counts, ProbeFailingWrites,
                         ::testing::Values(WriteFailureCase{1, kErrorGeneralFailure}, WriteFailureCase{3, 1784}),
                         [](const ::testing::TestParamInfo<WriteFailureCase>& test) {
                             return std::to_string(test.param.count) + "FailWith" +
                                    std::to_string(test.param.errorCode);
                         });

TEST_F(ProbeFaults, FailingReadsLeaveTheAnswerQueued) {
    WriteOk(probe, PcQuery());
    probe.FailNextReads(2);
    Report answer{};
    EXPECT_EQ(ReadInto(probe, answer), kReadFailed);
    EXPECT_EQ(ReadInto(probe, answer), kReadFailed);
    EXPECT_EQ(probe.QueuedAnswers(), 1u);
    ASSERT_EQ(ReadInto(probe, answer), kReadOk);
    EXPECT_EQ(ValueOf(answer), 0x0ABC);
}

TEST_F(ProbeFaults, DroppedAnswersStillCarryOutTheRequest) {
    probe.DropAnswers(true);
    WriteOk(probe, PcQuery());
    WriteOk(probe, testing::Req(RequestClass::ReadBlocks, ProbeCommand::Code, 0, 0x100));
    // The step is carried out although its status answer is dropped, which moves the PC from
    // 0x0ABC to 0x0ABD.
    WriteOk(probe, RunRequest(kRunStep));
    WriteOk(probe, StatusQuery(kRunStep));
    EXPECT_TRUE(ReadAll(probe).empty());
    EXPECT_EQ(probe.GetTarget().Pc(), 0x0ABD);
    probe.DropAnswers(false);
    // Dropped answers are gone, not held back: an old one would come out first here and give
    // 0x0ABC.
    EXPECT_EQ(ValueOf(Ask(probe, PcQuery())), 0x0ABD);
}

TEST_F(ProbeFaults, LateAnswerArrivesOneReadLateAndAheadOfTheNext) {
    probe.DelayNextAnswer();
    WriteOk(probe, RunRequest(kRunConnect));  // no answer: the delay waits for one
    WriteOk(probe, PcQuery());
    Report answer{};
    // This timed-out read uses up the delay; the PC answer is still queued and stays ahead of the
    // identity asked for next.
    EXPECT_EQ(ReadInto(probe, answer), kReadTimedOut);
    WriteOk(probe, IdentifyQuery());
    ASSERT_EQ(ReadInto(probe, answer), kReadOk);
    EXPECT_EQ(ValueOf(answer), 0x0ABC) << "the stale PC answer comes first";
    ASSERT_EQ(ReadInto(probe, answer), kReadOk);
    EXPECT_EQ(ValueOf(answer), kChipId32K);
    EXPECT_EQ(ReadInto(probe, answer), kReadTimedOut);
}

TEST_F(ProbeFaults, LateMultiBlockAnswerHoldsBackOnlyOnce) {
    probe.DelayNextAnswer();
    WriteOk(probe, testing::Req(RequestClass::ReadBlocks, ProbeCommand::Code, 0, 0x80));
    Report answer{};
    EXPECT_EQ(ReadInto(probe, answer), kReadTimedOut);
    // A count of 0x80 makes two blocks. One timeout covers them both, so they then arrive without
    // another gap.
    EXPECT_EQ(ReadAll(probe).size(), 2u);
}

TEST_F(ProbeFaults, FalseRunStatusForSomePolls) {
    probe.ReportFalseRunStatus(2, 3);
    WriteOk(probe, RunRequest(kRunGo));
    WriteOk(probe, RunRequest(kRunHalt));
    // The elements of a braced list are evaluated left to right, so the polls go out in this
    // order. The first two get the false 3 whichever sub-code they ask about, and the third gets
    // the true state after the halt.
    const std::vector<uint8_t> statuses{Ask(probe, StatusQuery(kRunGo))[1], Ask(probe, StatusQuery(kRunStep))[1],
                                        Ask(probe, StatusQuery(kRunGo))[1]};
    EXPECT_EQ(statuses, (std::vector<uint8_t>{3, 3, kRunStatusStopped}));
}

TEST_F(ProbeFaults, WrongCrcForSomeQueries) {
    const uint16_t right = ValueOf(Ask(probe, CrcQuery(0)));
    probe.CorruptCrcAnswers(1, 0x0100);
    // The second argument is an XOR mask, so 0x0100 flips the lowest bit of the high byte, for one
    // answer only.
    EXPECT_EQ(ValueOf(Ask(probe, CrcQuery(0))), right ^ 0x0100);
    EXPECT_EQ(ValueOf(Ask(probe, CrcQuery(0))), right);
}

TEST_F(ProbeFaults, UnpluggedMidSessionFailsEveryIo) {
    WriteOk(probe, PcQuery());
    probe.Unplug();
    Report answer{};
    EXPECT_EQ(ReadInto(probe, answer), kReadFailed) << "a queued answer is lost with the device";
    EXPECT_EQ(probe.Write(PcQuery().data()), kErrorDeviceNotConnected);
    EXPECT_EQ(probe.Write(RunRequest(kRunConnect).data()), kErrorDeviceNotConnected);
    EXPECT_EQ(ReadInto(probe, answer), kReadFailed);
    EXPECT_FALSE(probe.Connected());
    EXPECT_FALSE(probe.Present());
}

}  // namespace
}  // namespace zelkar::sim
