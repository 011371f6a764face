#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "simprobe/crc16_xmodem.h"

namespace zelkar::sim {
namespace {

// Bit by bit, straight from the definition, to check the table against.
uint16_t BitwiseCrc(const std::vector<uint8_t>& bytes) {
    uint16_t crc = 0;
    for (uint8_t byte : bytes) {
        crc ^= static_cast<uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

struct KnownCrc {
    const char* text;
    uint16_t crc;
};

class Crc16XmodemKnownValues : public ::testing::TestWithParam<KnownCrc> {};

TEST_P(Crc16XmodemKnownValues, MatchPublishedValue) {
    const char* text = GetParam().text;
    EXPECT_EQ(Crc16Xmodem(reinterpret_cast<const uint8_t*>(text), std::strlen(text)), GetParam().crc) << text;
}

INSTANTIATE_TEST_SUITE_P(Texts, Crc16XmodemKnownValues,
                         ::testing::Values(KnownCrc{"123456789", 0x31C3},  // the catalogued check value
                                           KnownCrc{"", 0x0000}, KnownCrc{"A", 0x58E5}));

TEST(Crc16Xmodem, AgreesWithBitwiseDefinitionOnRandomData) {
    std::mt19937 random(1234);
    for (std::size_t length : {1u, 63u, 64u, 1000u, 32768u}) {
        std::vector<uint8_t> bytes(length);
        for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
        EXPECT_EQ(Crc16Xmodem(bytes.data(), bytes.size()), BitwiseCrc(bytes)) << length;
    }
}

TEST(Crc16Xmodem, ContinuesFromAnEarlierCrc) {
    const uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc16Xmodem(text + 4, 5, Crc16Xmodem(text, 4)), 0x31C3);
}

TEST(Crc16Xmodem, LeadingZerosLeaveItUnchanged) {
    // Initial value 0: the probe's page-sized CRC of "123456789" placed at the
    // end of a zero-filled page gives the check value too.
    std::vector<uint8_t> page(128, 0);
    std::memcpy(page.data() + 119, "123456789", 9);
    EXPECT_EQ(Crc16Xmodem(page.data(), page.size()), 0x31C3);
}

}  // namespace
}  // namespace zelkar::sim
