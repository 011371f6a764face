/*
 * Checks the log a probe keeps of the reports that cross its link. A successful write is logged as
 * host to probe, and an answer is logged as probe to host only once the host reads it. Failed and
 * timed-out transfers leave no entry, and the written and read lists are the same log split by
 * direction.
 */
#include <gtest/gtest.h>

#include <vector>

#include "probe_exchange.h"

namespace zelkar::sim {
namespace {

using testing::HeaderOf;
using testing::PcQuery;
using testing::ReadAll;
using testing::Req;
using testing::WriteOk;

TEST(ProbeRecord, KeepsEveryReportInOrderWithItsDirection) {
    SimulatedProbe probe;
    probe.GetTarget().SetPc(0x1234);
    const Report writeCode = Req(RequestClass::WriteData, ProbeCommand::Code, 0x0010, 2);
    const Report data = testing::DataReport({0xAA, 0xBB});
    // The request announces two bytes, so the single data report completes it and the next report
    // is taken as a request again. Neither of these two has an answer, which leaves the PC value
    // as the only report to read.
    WriteOk(probe, writeCode);
    WriteOk(probe, data);
    WriteOk(probe, PcQuery());
    ReadAll(probe);

    const std::vector<RecordedReport> expected{{Direction::HostToProbe, writeCode},
                                               {Direction::HostToProbe, data},
                                               {Direction::HostToProbe, PcQuery()},
                                               {Direction::ProbeToHost, EncodeValueAnswer(0x1234)}};
    EXPECT_EQ(probe.Record(), expected);
    EXPECT_EQ(probe.WrittenReports(), (std::vector<Report>{writeCode, data, PcQuery()}));
    EXPECT_EQ(probe.ReadReports(), std::vector<Report>{EncodeValueAnswer(0x1234)});
}

TEST(ProbeRecord, TheConnectRequestByteForByte) {
    SimulatedProbe probe;
    WriteOk(probe, testing::RunRequest(kRunConnect));
    ASSERT_EQ(probe.WrittenReports().size(), 1u);
    // The run sub-code travels in the low byte of the address field, the fifth header byte.
    EXPECT_EQ(HeaderOf(probe.WrittenReports()[0]), (std::array<uint8_t, 8>{0, 1, 1, 0, 1, 0, 0, 0}));
}

TEST(ProbeRecord, LeavesOutWhatNeverCrossed) {
    SimulatedProbe probe;
    probe.FailNextWrites(1);
    EXPECT_NE(probe.Write(PcQuery().data()), 0u);
    Report answer{};
    // The failed write queued no answer, so this read times out; the injected read failure after
    // it gives a different code.
    EXPECT_EQ(probe.Read(answer.data()), kReadTimedOut);
    probe.FailNextReads(1);
    EXPECT_EQ(probe.Read(answer.data()), kReadFailed);
    EXPECT_TRUE(probe.Record().empty());
}

TEST(ProbeRecord, ClearStartsAfresh) {
    SimulatedProbe probe;
    WriteOk(probe, PcQuery());
    // Clearing drops the log but not the queued answer, which is still there for the read below.
    probe.ClearRecord();
    EXPECT_TRUE(probe.Record().empty());
    ReadAll(probe);
    ASSERT_EQ(probe.Record().size(), 1u);
    EXPECT_EQ(probe.Record()[0].direction, Direction::ProbeToHost);
}

// A probe for a long-running host keeps no record and answers the same.
TEST(ProbeRecord, KeptOnlyWhenAsked) {
    ProbeSettings settings;
    settings.recordLink = false;
    SimulatedProbe probe(settings);
    probe.GetTarget().SetPc(0x1234);
    WriteOk(probe, PcQuery());
    Report answer{};
    ASSERT_EQ(probe.Read(answer.data()), kReadOk);
    EXPECT_EQ(answer, EncodeValueAnswer(0x1234));
    EXPECT_TRUE(probe.Record().empty());
}

}  // namespace
}  // namespace zelkar::sim
