// The register cache and AG_RegAcc / AG_AllReg.
#include <cstring>

#include "tests/native/support/probe_fixture.h"

namespace zelkar {
namespace {

// Checks that register reads come from the target by way of the driver's cache, and that register
// writes are refused. SetUp starts a session and plants known values in the simulated target. A
// read through AG_RegAcc first refreshes the cache from the probe, so a test can change the target
// between two reads and see the change. The fault tests depend on the order of the refresh
// requests.
class RegisterAccessTest : public testing::ProbeFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(driver.AG_Init(kInitStartSession, nullptr), 0u);
        auto& target = probe->GetTarget();
        // These are the four register banks of eight bytes; Rn of bank b holds 0x40 + 8 * b + n.
        for (std::size_t i = 0; i < 32; ++i) target.Iram()[i] = static_cast<std::uint8_t>(0x40 + i);
        Sfr(0xE0) = 0x11;  // ACC
        Sfr(0x82) = 0x34;  // DPL
        Sfr(0x83) = 0x12;  // DPH
        target.SetPc(0x0456);
        probe->ClearRecord();
    }
    // A reference into the simulated target, so assigning to it changes what the next refresh
    // reads. The address must be 0x80-0xFF.
    std::uint8_t& Sfr(unsigned address) { return probe->GetTarget().Sfr()[address - 0x80]; }
    // Gives the first byte only, enough for the 8-bit registers.
    std::uint8_t Read8(std::uint32_t item) {
        std::uint8_t value[4] = {};
        EXPECT_EQ(driver.AG_RegAcc(kRegRead, item, value), kDone);
        return value[0];
    }
};

TEST_F(RegisterAccessTest, RefreshReadsPcSfrsAndTheBanks) {
    EXPECT_EQ(Read8(kRegisterR0), 0x40);
    // The order is PC, SFRs, banks. FailWriteNumber counts on it further down: 2 hits the SFR
    // read, 3 the bank read.
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 04 05 00 00 00 40 00", "00 05 09 00 80 00 80 00",
                                                          "00 05 08 00 00 00 40 00"}));
    EXPECT_EQ(driver.registers.cache.pc, CodeAddress(0x0456));
    EXPECT_EQ(driver.registers.stopPc, CodeAddress(0x0456));
    EXPECT_EQ(Read8(kRegisterAcc), 0x11);
}

TEST_F(RegisterAccessTest, PswSelectsTheBank) {
    // PSW bits 3 and 4 choose the bank: 0x18 is bank 3, which starts at internal RAM 0x18, so R0
    // is 0x40 + 0x18 = 0x58.
    Sfr(0xD0) = 0x18;
    EXPECT_EQ(Read8(kRegisterR0), 0x58);
    EXPECT_EQ(Read8(kRegisterR7), 0x5F);
    Sfr(0xD0) = 0x00;
    EXPECT_EQ(Read8(kRegisterR7), 0x47);
}

TEST_F(RegisterAccessTest, DptrIsSixteenBitsLittleEndian) {
    std::uint8_t value[2];
    driver.AG_RegAcc(kRegRead, kRegisterDptr, value);
    EXPECT_EQ(value[0] | value[1] << 8, 0x1234);
    EXPECT_EQ(driver.registers.cache.dpl, 0x34);
    EXPECT_EQ(driver.registers.cache.dph, 0x12);
}

// Register writes used to change the cache and answer success, though no
// probe command writes a register.
TEST_F(RegisterAccessTest, WritesFailUnlessTheyAskForTheValueHeld) {
    std::uint8_t r3 = 0x99;
    EXPECT_EQ(driver.AG_RegAcc(kRegWrite, kRegisterR0 + 3, &r3), kWriteFailed);
    EXPECT_EQ(Read8(kRegisterR0 + 3), 0x43) << "the target's R3";
    std::uint8_t same = 0x43;
    EXPECT_EQ(driver.AG_RegAcc(kRegWrite, kRegisterR0 + 3, &same), kDone) << "nothing to change";
    std::uint32_t pc = CodeAddress(0x0777);
    EXPECT_EQ(driver.AG_RegAcc(kRegWrite, kRegisterPc, &pc), kWriteFailed);
    EXPECT_EQ(driver.registers.stopPc, CodeAddress(0x0456));
    // AG_RegAcc takes a pointer to mutable data for reads and writes alike, hence the cast.
    const std::uint8_t dptr[2] = {0xEF, 0xBE};
    EXPECT_EQ(driver.AG_RegAcc(kRegWrite, kRegisterDptr, const_cast<std::uint8_t*>(dptr)), kWriteFailed);
    EXPECT_EQ(driver.AG_AllReg(kRegWrite, nullptr), kWriteFailed);
    EXPECT_EQ(host.OutputTexts(), (std::vector<std::string>{"This probe cannot write data memory or registers.\n"}));
    const auto headers = RequestHeaders();
    // Characters 3 and 4 are the header's second byte, which is 05 or 04 in the requests of a
    // refresh.
    for (const std::string& header : headers) EXPECT_NE(header.substr(3, 2), "03") << "no write request";
}

TEST_F(RegisterAccessTest, UnknownItemsAndCodes) {
    std::uint8_t value[4] = {7, 7, 7, 7};
    EXPECT_EQ(driver.AG_RegAcc(kRegRead, 0x10, value), kDone);  // no such register
    // An unknown item answers done, but the caller's buffer keeps its bytes.
    EXPECT_EQ(value[0], 7);
    EXPECT_EQ(driver.AG_RegAcc(kRegWrite, 0x10, value), kWriteFailed) << "an unknown item is not written either";
    probe->ClearRecord();
    EXPECT_EQ(driver.AG_RegAcc(4, kRegisterR0, value), kUnknownCode);
    EXPECT_EQ(driver.AG_AllReg(3, nullptr), kUnknownCode);
    EXPECT_TRUE(probe->Record().empty());
}

TEST_F(RegisterAccessTest, AFailedSfrReadKeepsThePreviousValues) {
    EXPECT_EQ(Read8(kRegisterAcc), 0x11);
    Sfr(0xE0) = 0x22;
    std::uint8_t junk[256];
    // Must come before the fault is set, since its own request would count as a write.
    driver.probe.ReadCode(junk, CodeAddress(0), 256);  // the receive buffer now holds code bytes
    FailWriteNumber(2);                                // the SFR read's request
    EXPECT_EQ(Read8(kRegisterAcc), 0x11);
    EXPECT_EQ(driver.registers.cache.dph, 0x12);
}

TEST_F(RegisterAccessTest, AFailedBankReadKeepsTheRegisters) {
    EXPECT_EQ(Read8(kRegisterR0 + 2), 0x42);
    // A new value in the target tells a kept register (0x42) from one that was read again (0x77).
    probe->GetTarget().Iram()[2] = 0x77;
    FailWriteNumber(3);  // the bank read's request
    EXPECT_EQ(Read8(kRegisterR0 + 2), 0x42);
}

}  // namespace
}  // namespace zelkar
