// AG_MemAcc through the simulated probe: blocks, the probe read per space,
// the cut at 0xFF, writes that are never sent, and the valid bits.
#include <cstring>

#include "tests/native/support/probe_fixture.h"

namespace zelkar {
namespace {

// Calls AG_MemAcc against a simulated probe and checks the answer, the status left in the request
// and the reports that reached the probe. SetUp starts a session, forgets the reports this caused
// and fills the target's memories with known bytes. Access then makes a call, RequestHeaders shows
// its traffic, and read data lands in the buffer. The driver's shadow map tells whether an address
// still counts as valid after a write.
class MemoryAccessTest : public testing::ProbeFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(driver.AG_Init(kInitStartSession, nullptr), 0u);
        probe->ClearRecord();
        auto& target = probe->GetTarget();
        // Each byte is the low byte of its own address, so a read shows where it came from: code
        // 0x0200 holds 0x00, and SFR index 0x70 holds 0xF0, its address.
        for (std::size_t i = 0; i < target.Code().size(); ++i) target.Code()[i] = static_cast<std::uint8_t>(i);
        for (std::size_t i = 0; i < target.Sfr().size(); ++i) target.Sfr()[i] = static_cast<std::uint8_t>(0x80 + i);
        for (std::size_t i = 0; i < target.Iram().size(); ++i) target.Iram()[i] = static_cast<std::uint8_t>(i);
        std::memset(buffer, 0xEE, sizeof buffer);
    }
    // Puts the marker 0xAAAA in the error field first; a test that still finds it there knows the
    // driver set no status. The count goes in twice, in the record and as an argument, and a read
    // must fit the 1024 bytes of the buffer.
    std::uint32_t Access(std::uint32_t code, TargetAddress address, std::uint32_t count) {
        request = AddressRecord{address, 0xAAAA, count};
        return driver.AG_MemAcc(code, buffer, &request, count);
    }
    // Only for mapped addresses: AttributeAt gives null for an empty slot, and this follows the
    // pointer unchecked.
    AttributeWord Word(TargetAddress address) { return *driver.shadow.AttributeAt(address); }

    std::uint8_t buffer[1024];
    AddressRecord request{};
};

TEST_F(MemoryAccessTest, DataReadAtF0IsCutAtFFThroughTheSfrRead) {
    EXPECT_EQ(Access(kMemRead, DataAddress(0xF0), 32), 0u);
    // Just 16 of the 32 bytes lie in 0xF0-0xFF, yet the request asks for 0x40, because reads go
    // out in steps of 64.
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
    // Address and length stand low byte first in a header, so 34 12 is 0x1234 and 00 01 is 256.
    // The 44 bytes left over from 300 are asked for as 64 (40 00).
    const Case cases[] = {
        {DataAddress(0), 256, {"00 05 07 00 00 00 00 01"}},       // one DATA read, past 0x7F too
        {IdataAddress(0x80), 128, {"00 05 08 00 80 00 80 00"}},   // IDATA
        {XdataAddress(0x1234), 16, {"00 05 0A 00 34 12 40 00"}},  // XDATA
        {PdataAddress(0x0034), 16, {"00 05 0A 00 34 00 40 00"}},  // PDATA is XDATA page 0
        {CodeAddress(0x0100), 300, {"00 05 0B 00 00 01 00 01", "00 05 0B 00 00 02 40 00"}},  // 256 + 44
        {0x00000010, 1, {"00 05 0B 00 10 00 40 00"}},  // other spaces read as code
    };
    for (const Case& c : cases) {
        probe->ClearRecord();
        EXPECT_EQ(Access(kMemRead, c.address, c.count), 0u);
        EXPECT_EQ(RequestHeaders(), c.headers) << std::hex << c.address;
    }
}

TEST_F(MemoryAccessTest, CodeFourReadsCodeWhateverTheSpace) {
    EXPECT_EQ(Access(kMemReadCode, XdataAddress(0x0200), 4), 0u);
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
    // SetUp left 0x34 here. The 0x5A written below differs from it, so an XDATA write sent on as a
    // code write would show.
    const std::uint8_t program = probe->GetTarget().Code()[0x1234];
    for (const Case c :
         {Case{XdataAddress(0x1234), "XDATA"}, Case{PdataAddress(0x0034), "PDATA"}, Case{DataAddress(0x10), "DATA"},
          Case{DataAddress(0x90), "SFR"}, Case{IdataAddress(0x20), "IDATA"}}) {
        buffer[0] = 0x5A;
        EXPECT_EQ(Access(kMemWrite, c.address, 1), kWriteFailed) << c.space;
        EXPECT_EQ(request.error, 1u) << c.space;
        // The SFR slot can be empty, so the pointer is tested before the valid bit.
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
    EXPECT_EQ(Access(kMemWriteCode, XdataAddress(0x0040), 2), 0u);
    // Only the first request is compared. Unlike a read, the write carries its exact length, 2.
    EXPECT_EQ(RequestHeaders().front(), "00 03 0B 00 40 00 02 00");
    EXPECT_EQ(Word(CodeAddress(0x0040)) & AttrValid, AttrValid);
    EXPECT_EQ(Word(XdataAddress(0x0040)) & AttrValid, 0);
}

TEST_F(MemoryAccessTest, ZeroLengths) {
    EXPECT_EQ(Access(kMemRead, CodeAddress(0x1000), 0), 0u);
    EXPECT_EQ(Access(kMemWrite, XdataAddress(0x1234), 0), kWriteFailed);
    // With no block to send, nothing replaces the start address as the status, and a status other
    // than 0 means failure.
    EXPECT_EQ(request.error, XdataAddress(0x1234)) << "the start address stands as the status";
    // Here the start address is 0, so the same rule gives success.
    EXPECT_EQ(Access(kMemWrite, 0x00000000, 0), 0u);
    EXPECT_TRUE(probe->Record().empty());
}

TEST_F(MemoryAccessTest, AFailureInAnEarlyBlockFailsTheWholeRead) {
    FailWriteNumber(1);  // the first of three blocks
    // 600 bytes make blocks of 256, 256 and 88. The failed write never reaches the probe, which
    // leaves two headers, and the good last block must not hide the failure.
    EXPECT_EQ(Access(kMemRead, CodeAddress(0), 600), kReadFailed);
    EXPECT_EQ(request.error, 1u);
    EXPECT_EQ(RequestHeaders().size(), 2u) << "the later blocks are still read";
}

TEST_F(MemoryAccessTest, AFailureInAnEarlyBlockFailsTheWholeWriteAndInvalidatesIt) {
    // Sets the valid bits of 0x0000-0x0257 (600 is 0x258) beforehand, so that their clearing can
    // be seen at both ends.
    driver.shadow.MarkWritten(XdataAddress(0), 600);
    FailWriteNumber(1);
    EXPECT_EQ(Access(kMemWrite, XdataAddress(0), 600), kWriteFailed);
    EXPECT_EQ(request.error, 1u);
    EXPECT_EQ(Word(XdataAddress(0)) & AttrValid, 0);
    EXPECT_EQ(Word(XdataAddress(0x0257)) & AttrValid, 0) << "the blocks that were written are invalid too";
}

TEST_F(MemoryAccessTest, UnknownCodeAnswersThreeAndLeavesTheRequest) {
    EXPECT_EQ(Access(5, CodeAddress(0), 4), kUnknownCode);
    EXPECT_EQ(request.error, 0xAAAAu);
    EXPECT_TRUE(probe->Record().empty());
}

TEST_F(MemoryAccessTest, RefusedWhileRunningAndIdleWithoutAHostWindow) {
    driver.flags.targetRunning = true;
    EXPECT_EQ(Access(kMemRead, CodeAddress(0), 4), kRefused);
    // Cleared first, or the next call would be refused for the running target and not show the
    // missing window.
    driver.flags.targetRunning = false;
    driver.AG_Init(kInitHostWindow, nullptr);
    // The answer is 0 although nothing was read; the marker in the error field and the empty
    // record prove it.
    EXPECT_EQ(Access(kMemRead, CodeAddress(0), 4), 0u);
    EXPECT_EQ(request.error, 0xAAAAu);
    EXPECT_TRUE(probe->Record().empty());
}

}  // namespace
}  // namespace zelkar
