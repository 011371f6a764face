// The five memory reads, byte for byte on the wire.
#include <cstring>

#include "tests/native/support/link_fixture.h"

namespace zelkar {
namespace {

// Reads the probe's four memories through the five read commands and checks the request header,
// the number of answer reports, the bytes delivered and the log. SetUp() connects and gives each
// memory its own pattern, so a read that reaches the wrong space or offset delivers recognisably
// wrong bytes. Two parameterised suites build on this fixture, one for good reads and one for
// failing ones, and call the commands through member pointers. The last test leaves SetUp() out in
// order to meet the link without its lock.
class MemoryReadTest : public testing::LinkFixture {
protected:
    void SetUp() override {
        Connect();
        auto& target = probe->GetTarget();
        // Multiplying by 7, an odd number, gives 256 different values in a row before the pattern
        // repeats. At 0x1234 it gives 0x7F6C, so the byte there is 0x6C.
        for (std::size_t i = 0; i < target.Code().size(); ++i) target.Code()[i] = static_cast<std::uint8_t>(i * 7);
        for (std::size_t i = 0; i < target.Xdata().size(); ++i) target.Xdata()[i] = static_cast<std::uint8_t>(i ^ 0x5A);
        for (std::size_t i = 0; i < target.Iram().size(); ++i) target.Iram()[i] = static_cast<std::uint8_t>(0xA0 + i);
        // Index 0 of the SFR array stands for address 0x80, so address 0x81 holds 0x31.
        for (std::size_t i = 0; i < target.Sfr().size(); ++i) target.Sfr()[i] = static_cast<std::uint8_t>(0x30 + i);
    }
};

// The request asks for 200 rounded up to 256 = 0x0100, sent as 00 01 with the low byte first, and
// four answers of 64 bytes come back. Only 200 bytes may reach the caller.
TEST_F(MemoryReadTest, TwoHundredBytesOfCodeAt0x1234) {
    std::uint8_t buffer[256];
    // 0xEE marks untouched bytes. Code memory holds 0xE4 at the place that would follow the last
    // byte, so a copy that runs too far is noticed.
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(commands.ReadCode(buffer, CodeAddress(0x1234), 200), ProbeResult::Done);
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 05 0B 00 34 12 00 01"}));
    EXPECT_EQ(probe->ReadReports().size(), 4u);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(buffer[i], static_cast<std::uint8_t>((0x1234 + i) * 7)) << i;
    EXPECT_EQ(buffer[200], 0xEE) << "nothing past the length is copied";
}

struct ReadCase {
    const char* name;
    // A member pointer lets one test body run each of the five reads, which share this signature.
    ProbeResult (ProbeCommands::*read)(std::uint8_t*, TargetAddress, std::uint32_t);
    TargetAddress address;
    std::uint32_t length;
    const char* header;
    std::size_t answers;
    // GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes
    // of the struct.
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class MemoryReadWireTest : public MemoryReadTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(MemoryReadWireTest, RequestCountIsTheLengthUpToAMultipleOf64) {
    // Large enough for the longest case, 256 bytes; a longer one needs a larger buffer.
    std::uint8_t buffer[256];
    EXPECT_EQ((commands.*GetParam().read)(buffer, GetParam().address, GetParam().length), ProbeResult::Done);
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{GetParam().header}));
    EXPECT_EQ(probe->ReadReports().size(), GetParam().answers);
}

// The lengths sit on the edges: 64 fits one answer, 65 is rounded up to 0x80 and takes two, and 0
// still sends a request but gets no answer. For XDATA 0xABCDEF only the low 16 bits go out, as EF
// CD.
INSTANTIATE_TEST_SUITE_P(
    Reads, MemoryReadWireTest,
    ::testing::Values(
        ReadCase{"code64", &ProbeCommands::ReadCode, CodeAddress(0x0000), 64, "00 05 0B 00 00 00 40 00", 1},
        ReadCase{"code65", &ProbeCommands::ReadCode, CodeAddress(0x0000), 65, "00 05 0B 00 00 00 80 00", 2},
        ReadCase{"codeEmpty", &ProbeCommands::ReadCode, CodeAddress(0x0010), 0, "00 05 0B 00 10 00 00 00", 0},
        ReadCase{"data", &ProbeCommands::ReadData, DataAddress(0x0020), 16, "00 05 07 00 20 00 40 00", 1},
        ReadCase{"idata", &ProbeCommands::ReadIdata, IdataAddress(0x0000), 32, "00 05 08 00 00 00 40 00", 1},
        ReadCase{"sfr", &ProbeCommands::ReadSfr, DataAddress(0x0080), 128, "00 05 09 00 80 00 80 00", 2},
        ReadCase{"xdataSpaceNotSent", &ProbeCommands::ReadXdata, XdataAddress(0xABCDEF), 256, "00 05 0A 00 EF CD 00 01",
                 4}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(MemoryReadTest, EachSpaceDeliversItsOwnBytes) {
    std::uint8_t bytes[4];
    commands.ReadXdata(bytes, XdataAddress(0x1000), 4);
    // 0x1000 ^ 0x5A is 0x105A, and the memory keeps the low byte 0x5A.
    EXPECT_EQ(bytes[0], (0x1000 ^ 0x5A) & 0xFF);
    // IDATA 0x90 has to come from internal RAM, where 0xA0 + 0x90 = 0x130 leaves 0x30. The SFR at
    // the same address would give 0x40.
    commands.ReadIdata(bytes, IdataAddress(0x0090), 4);
    EXPECT_EQ(bytes[0], (0xA0 + 0x90) & 0xFF);
    commands.ReadSfr(bytes, DataAddress(0x0081), 4);
    EXPECT_EQ(bytes[0], 0x31);
}

struct FailureCase {
    const char* name;
    ProbeResult (ProbeCommands::*read)(std::uint8_t*, TargetAddress, std::uint32_t);
    bool failWrite;
    // The complete log expected after the call; an empty list demands that the read fails without
    // a line.
    std::vector<std::string> log;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class MemoryReadFailureTest : public MemoryReadTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(MemoryReadFailureTest, FailsWithItsLogLine) {
    if (GetParam().failWrite) {
        probe->FailNextWrites(1, 31);
    } else {
        probe->FailNextReads(1);
    }
    std::uint8_t buffer[64];
    // A code address serves all reads here, since only the result, the log and the lock are
    // checked. NotWritten and NotAnswered keep the two directions of a failure apart.
    EXPECT_EQ((commands.*GetParam().read)(buffer, CodeAddress(0x0000), 64),
              GetParam().failWrite ? ProbeResult::NotWritten : ProbeResult::NotAnswered);
    EXPECT_EQ(platform.ErrorLog(), GetParam().log);
    EXPECT_TRUE(LockFreeForAnotherThread()) << "the lock was released";
}

// The reads don't log alike: ReadCode has a line for each direction, ReadData only for the write,
// and the cases of the other three reads expect none. A caller has to go by the result, not by the
// log.
INSTANTIATE_TEST_SUITE_P(
    Reads, MemoryReadFailureTest,
    ::testing::Values(
        FailureCase{"codeWrite", &ProbeCommands::ReadCode, true, {"ReadCode 01 error:lastError 31\r\n"}},
        FailureCase{"codeRead", &ProbeCommands::ReadCode, false, {"ReadCode 02 error: lastError 1167. line:1122\r\n"}},
        FailureCase{"dataWrite", &ProbeCommands::ReadData, true, {"ReadData error:lastError 31\r\n"}},
        FailureCase{"dataRead", &ProbeCommands::ReadData, false, {}},
        FailureCase{"idataWrite", &ProbeCommands::ReadIdata, true, {}},
        FailureCase{"sfrRead", &ProbeCommands::ReadSfr, false, {}},
        FailureCase{"xdataWrite", &ProbeCommands::ReadXdata, true, {}}),
    [](const auto& test) { return std::string(test.param.name); });

// If the request did not go out there is nothing to wait for. Reading anyway would cost a time-out
// or take an answer meant for another request.
TEST_F(MemoryReadTest, AFailedWriteReadsNoAnswer) {
    probe->FailNextWrites(1);
    std::uint8_t buffer[64];
    EXPECT_EQ(commands.ReadXdata(buffer, XdataAddress(0x0000), 64), ProbeResult::NotWritten);
    EXPECT_EQ(probe->QueuedAnswers(), 0u);
    EXPECT_TRUE(probe->ReadReports().empty());
}

TEST_F(MemoryReadTest, WithoutADeviceOnlyTheSfrReadHandsBackTheBuffer) {
    // Stale content for the receive buffer. ReadSfr copies it out even though it returns NoDevice,
    // while ReadCode leaves the caller's bytes as they were, so an SFR buffer means nothing unless
    // the result is Done.
    link.receiveBuffer.fill(0x77);
    link.closeHidDevice();
    std::uint8_t code[4] = {1, 2, 3, 4};
    std::uint8_t sfr[4] = {1, 2, 3, 4};
    EXPECT_EQ(commands.ReadCode(code, CodeAddress(0x0000), 4), ProbeResult::NoDevice);
    EXPECT_EQ(commands.ReadSfr(sfr, DataAddress(0x0080), 4), ProbeResult::NoDevice);
    EXPECT_EQ(code[0], 1);
    EXPECT_EQ(sfr[0], 0x77);
    EXPECT_TRUE(probe->WrittenReports().empty());
}

using MemoryReadBeforeConnecting = testing::LinkFixture;

TEST_F(MemoryReadBeforeConnecting, FailsWithoutTraffic) {
    // Opens the device directly, without Connect(), so the missing lock is the one thing that can
    // stop the commands. They have to give up before the first report.
    ASSERT_EQ(link.openHidDevice(), 0);  // a device, but no lock yet
    std::uint8_t buffer[4];
    TargetAddress pc = 0;
    EXPECT_EQ(commands.ReadCode(buffer, CodeAddress(0x0000), 4), ProbeResult::NoLock);
    EXPECT_EQ(commands.ReadPC(pc), ProbeResult::NoLock);
    EXPECT_EQ(commands.StepCmd(), ProbeResult::NoLock);
    EXPECT_TRUE(probe->Record().empty());
}

}  // namespace
}  // namespace zelkar
