// The register cache and AG_RegAcc / AG_AllReg.
#include <cstring>

#include "tests/native/support/probe_fixture.h"

namespace zelkar {
namespace {

class RegisterAccessTest : public testing::ProbeFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(driver.AG_Init(0x0100, nullptr), 0u);
        auto& target = probe->GetTarget();
        for (std::size_t i = 0; i < 32; ++i) target.Iram()[i] = static_cast<std::uint8_t>(0x40 + i);
        Sfr(0xE0) = 0x11;  // ACC
        Sfr(0x82) = 0x34;  // DPL
        Sfr(0x83) = 0x12;  // DPH
        target.SetPc(0x0456);
        probe->ClearRecord();
    }
    std::uint8_t& Sfr(unsigned address) { return probe->GetTarget().Sfr()[address - 0x80]; }
    std::uint8_t Read8(std::uint32_t item) {
        std::uint8_t value[4] = {};
        EXPECT_EQ(driver.AG_RegAcc(1, item, value), 0u);
        return value[0];
    }
};

TEST_F(RegisterAccessTest, RefreshReadsPcSfrsAndTheBanks) {
    EXPECT_EQ(Read8(0), 0x40);
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 04 05 00 00 00 40 00", "00 05 09 00 80 00 80 00",
                                                          "00 05 08 00 00 00 40 00"}));
    EXPECT_EQ(driver.registers.pc, 0xFF000456u);
    EXPECT_EQ(driver.stopPc, 0xFF000456u);
    EXPECT_EQ(Read8(0x14), 0x11);
}

TEST_F(RegisterAccessTest, PswSelectsTheBank) {
    Sfr(0xD0) = 0x18;
    EXPECT_EQ(Read8(0), 0x58);
    EXPECT_EQ(Read8(7), 0x5F);
    Sfr(0xD0) = 0x00;
    EXPECT_EQ(Read8(7), 0x47);
}

TEST_F(RegisterAccessTest, DptrIsSixteenBitsLittleEndian) {
    std::uint8_t value[2];
    driver.AG_RegAcc(1, 0x18, value);
    EXPECT_EQ(value[0] | value[1] << 8, 0x1234);
    const std::uint8_t written[2] = {0xEF, 0xBE};
    driver.AG_RegAcc(2, 0x18, const_cast<std::uint8_t*>(written));
    EXPECT_EQ(driver.registers.dpl, 0xEF);
    EXPECT_EQ(driver.registers.dph, 0xBE);
}

TEST_F(RegisterAccessTest, WritesStayInTheCacheUntilTheNextRefresh) {
    std::uint8_t r3 = 0x99;
    EXPECT_EQ(driver.AG_RegAcc(2, 3, &r3), 0u);
    EXPECT_TRUE(probe->Record().empty()) << "nothing goes to the probe";
    EXPECT_EQ(Read8(3), 0x43) << "the target's R3 again";
    driver.AG_RegAcc(2, 3, &r3);
    EXPECT_EQ(driver.AG_AllReg(2, nullptr), 0u);
    EXPECT_EQ(Read8(3), 0x99) << "kept while the registers are marked valid";
}

TEST_F(RegisterAccessTest, PcWriteBecomesTheStopPc) {
    std::uint32_t pc = 0xFF000777;
    driver.AG_RegAcc(2, 0x500, &pc);
    EXPECT_EQ(driver.stopPc, 0xFF000777u);
    driver.AG_AllReg(2, nullptr);
    std::uint32_t read = 0;
    driver.AG_RegAcc(1, 0x500, &read);
    EXPECT_EQ(read, 0xFF000777u);
    driver.flags.registersValid = false;
    driver.AG_RegAcc(1, 0x500, &read);
    EXPECT_EQ(read, 0xFF000456u);
}

TEST_F(RegisterAccessTest, UnknownItemsAndCodes) {
    std::uint8_t value[4] = {7, 7, 7, 7};
    EXPECT_EQ(driver.AG_RegAcc(1, 0x10, value), 0u);
    EXPECT_EQ(value[0], 7);
    EXPECT_EQ(driver.AG_RegAcc(2, 0x10, value), 0u);
    probe->ClearRecord();
    EXPECT_EQ(driver.AG_RegAcc(4, 0, value), 3u);
    EXPECT_EQ(driver.AG_AllReg(3, nullptr), 3u);
    EXPECT_TRUE(probe->Record().empty());
}

TEST_F(RegisterAccessTest, AFailedSfrReadKeepsThePreviousValues) {
    EXPECT_EQ(Read8(0x14), 0x11);
    Sfr(0xE0) = 0x22;
    std::uint8_t junk[256];
    driver.probe.ReadCode(junk, 0xFF000000, 256);  // the receive buffer now holds code bytes
    FailWriteNumber(2);                            // the SFR read's request
    EXPECT_EQ(Read8(0x14), 0x11);
    EXPECT_EQ(driver.registers.dph, 0x12);
}

TEST_F(RegisterAccessTest, AFailedBankReadKeepsTheRegisters) {
    EXPECT_EQ(Read8(2), 0x42);
    probe->GetTarget().Iram()[2] = 0x77;
    FailWriteNumber(3);  // the bank read's request
    EXPECT_EQ(Read8(2), 0x42);
}

}  // namespace
}  // namespace zelkar
