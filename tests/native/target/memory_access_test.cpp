// AG_MemAcc through the simulated probe: blocks, the probe read per space,
// the cut at 0xFF, writes that are never sent, and the valid bits.
#include <cstring>

#include "tests/native/support/probe_fixture.h"

namespace zelkar {
namespace {

class MemoryAccessTest : public testing::ProbeFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(driver.AG_Init(0x0100, nullptr), 0u);
        probe->ClearRecord();
        auto& target = probe->GetTarget();
        for (std::size_t i = 0; i < target.Code().size(); ++i) target.Code()[i] = static_cast<std::uint8_t>(i);
        for (std::size_t i = 0; i < target.Sfr().size(); ++i) target.Sfr()[i] = static_cast<std::uint8_t>(0x80 + i);
        for (std::size_t i = 0; i < target.Iram().size(); ++i) target.Iram()[i] = static_cast<std::uint8_t>(i);
        std::memset(buffer, 0xEE, sizeof buffer);
    }
    std::uint32_t Access(std::uint32_t code, TargetAddress address, std::uint32_t count) {
        request = AddressRecord{address, 0xAAAA, count};
        return driver.AG_MemAcc(code, buffer, &request, count);
    }
    AttributeWord Word(TargetAddress address) { return *driver.shadow.AttributeAt(address); }

    std::uint8_t buffer[1024];
    AddressRecord request{};
};

TEST_F(MemoryAccessTest, DataReadAtF0IsCutAtFFThroughTheSfrRead) {
    EXPECT_EQ(Access(1, 0xF00000F0, 32), 0u);
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 05 09 00 F0 00 40 00"}));
    EXPECT_EQ(buffer[0], 0xF0);
    EXPECT_EQ(buffer[15], 0xFF);
    EXPECT_EQ(buffer[16], 0xEE) << "bytes past 0xFF are left as they were";
    EXPECT_EQ(request.error, 0u);
}

TEST_F(MemoryAccessTest, ReadsPickTheProbeReadBySpace) {
    struct Case {
        TargetAddress address;
        std::uint32_t count;
        std::vector<std::string> headers;
    };
    const Case cases[] = {
        {0xF0000000, 256, {"00 05 07 00 00 00 00 01"}},                             // one DATA read, past 0x7F too
        {0xF3000080, 128, {"00 05 08 00 80 00 80 00"}},                             // IDATA
        {0x01001234, 16, {"00 05 0A 00 34 12 40 00"}},                              // XDATA
        {0xFE000034, 16, {"00 05 0A 00 34 00 40 00"}},                              // PDATA is XDATA page 0
        {0xFF000100, 300, {"00 05 0B 00 00 01 00 01", "00 05 0B 00 00 02 40 00"}},  // 256 + 44
        {0x00000010, 1, {"00 05 0B 00 10 00 40 00"}},                               // other spaces read as code
    };
    for (const Case& c : cases) {
        probe->ClearRecord();
        EXPECT_EQ(Access(1, c.address, c.count), 0u);
        EXPECT_EQ(RequestHeaders(), c.headers) << std::hex << c.address;
    }
}

TEST_F(MemoryAccessTest, CodeFourReadsCodeWhateverTheSpace) {
    EXPECT_EQ(Access(4, 0x01000200, 4), 0u);
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 05 0B 00 00 02 40 00"}));
    EXPECT_EQ(buffer[0], 0x00);
    EXPECT_EQ(buffer[1], 0x01);
}

// The probe writes only code memory. XDATA and PDATA writes used to travel
// as code writes and overwrite the program; internal RAM writes answered
// success without reaching the target.
TEST_F(MemoryAccessTest, WritesTheProbeCannotMakeFailWithoutTraffic) {
    struct Case {
        TargetAddress address;
        const char* space;
    };
    const std::uint8_t program = probe->GetTarget().Code()[0x1234];
    for (const Case c : {Case{0x01001234, "XDATA"}, Case{0xFE000034, "PDATA"}, Case{0xF0000010, "DATA"},
                         Case{0xF0000090, "SFR"}, Case{0xF3000020, "IDATA"}}) {
        buffer[0] = 0x5A;
        EXPECT_EQ(Access(2, c.address, 1), 5u) << c.space;
        EXPECT_EQ(request.error, 1u) << c.space;
        if (const AttributeWord* word = driver.shadow.AttributeAt(c.address)) {
            EXPECT_EQ(*word & AttrValid, 0) << c.space << ": marked as for a failed write";
        }
    }
    EXPECT_TRUE(probe->Record().empty());
    EXPECT_EQ(probe->GetTarget().Code()[0x1234], program) << "the program is untouched";
    EXPECT_EQ(host.OutputTexts(), (std::vector<std::string>{"This probe cannot write data memory or registers.\n"}))
        << "said once a session";
}

TEST_F(MemoryAccessTest, CodeThreeSendsTheSameTransferButMarksCode) {
    EXPECT_EQ(Access(3, 0x01000040, 2), 0u);
    EXPECT_EQ(RequestHeaders().front(), "00 03 0B 00 40 00 02 00");
    EXPECT_EQ(Word(0xFF000040) & AttrValid, AttrValid);
    EXPECT_EQ(Word(0x01000040) & AttrValid, 0);
}

TEST_F(MemoryAccessTest, ZeroLengths) {
    EXPECT_EQ(Access(1, 0xFF001000, 0), 0u);
    EXPECT_EQ(Access(2, 0x01001234, 0), 5u);
    EXPECT_EQ(request.error, 0x01001234u) << "the start address stands as the status";
    EXPECT_EQ(Access(2, 0x00000000, 0), 0u);
    EXPECT_TRUE(probe->Record().empty());
}

TEST_F(MemoryAccessTest, AFailureInAnEarlyBlockFailsTheWholeRead) {
    FailWriteNumber(1);  // the first of three blocks
    EXPECT_EQ(Access(1, 0xFF000000, 600), 2u);
    EXPECT_EQ(request.error, 1u);
    EXPECT_EQ(RequestHeaders().size(), 2u) << "the later blocks are still read";
}

TEST_F(MemoryAccessTest, AFailureInAnEarlyBlockFailsTheWholeWriteAndInvalidatesIt) {
    driver.shadow.MarkWritten(0x01000000, 600);
    FailWriteNumber(1);
    EXPECT_EQ(Access(2, 0x01000000, 600), 5u);
    EXPECT_EQ(request.error, 1u);
    EXPECT_EQ(Word(0x01000000) & AttrValid, 0);
    EXPECT_EQ(Word(0x01000257) & AttrValid, 0) << "the blocks that were written are invalid too";
}

TEST_F(MemoryAccessTest, UnknownCodeAnswersThreeAndLeavesTheRequest) {
    EXPECT_EQ(Access(5, 0xFF000000, 4), 3u);
    EXPECT_EQ(request.error, 0xAAAAu);
    EXPECT_TRUE(probe->Record().empty());
}

TEST_F(MemoryAccessTest, RefusedWhileRunningAndIdleWithoutAHostWindow) {
    driver.flags.targetRunning = true;
    EXPECT_EQ(Access(1, 0xFF000000, 4), 1u);
    driver.flags.targetRunning = false;
    driver.AG_Init(0x030A, nullptr);
    EXPECT_EQ(Access(1, 0xFF000000, 4), 0u);
    EXPECT_EQ(request.error, 0xAAAAu);
    EXPECT_TRUE(probe->Record().empty());
}

}  // namespace
}  // namespace zelkar
