// Bit addresses as sdcc gives them for bit variables and sbits.
#include "debugmodel/bit_address.h"

#include <gtest/gtest.h>

#include "tests/native/debugmodel/fake_target.h"

namespace zelkar::debug {
namespace {

// Checks how an 8051 bit address is split into space, byte and bit, and that ReadBit picks that
// bit out of a fake target's memory. Below 0x80 the byte is 0x20 plus the address over 8; from
// 0x80 it is the address with its low three bits cleared, in SFR space.
TEST(BitAddress, EachRangeMapsToItsBytes) {
    struct Case {
        std::uint8_t bitAddress;
        tool::Space space;
        std::uint8_t byte, bit;
    } const cases[] = {
        {0x00, tool::Space::Data, 0x20, 0}, {0x07, tool::Space::Data, 0x20, 7}, {0x08, tool::Space::Data, 0x21, 0},
        {0x7F, tool::Space::Data, 0x2F, 7}, {0x80, tool::Space::Sfr, 0x80, 0},  {0x97, tool::Space::Sfr, 0x90, 7},
        {0xD7, tool::Space::Sfr, 0xD0, 7},  {0xFF, tool::Space::Sfr, 0xF8, 7},
    };
    for (const Case& c : cases) {
        const BitLocation where = LocateBit(c.bitAddress);
        // Cast to int, or the stream would print the byte as a character.
        EXPECT_EQ(where.space, c.space) << int(c.bitAddress);
        EXPECT_EQ(where.address, c.byte) << int(c.bitAddress);
        EXPECT_EQ(where.bit, c.bit) << int(c.bitAddress);
    }
}

TEST(BitAddress, ReadsTheOneBitAndNothingElse) {
    testing::FakeTarget target;
    // 0x12 is 2 * 8 + 2: byte 0x22, bit 2, the one bit set in 0x04.
    target.iram[0x22] = 0x04;  // bit 0x12
    target.sfr[0x90] = 0x7F;   // P1.7 (0x97) clear, the rest set
    EXPECT_EQ(ReadBit(target, 0x12), true);
    EXPECT_EQ(ReadBit(target, 0x13), false);
    EXPECT_EQ(ReadBit(target, 0x97), false);
    EXPECT_EQ(ReadBit(target, 0x90), true);
}

}  // namespace
}  // namespace zelkar::debug
