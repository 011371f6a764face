/*
 * Checks the CRC against the standard check value, for empty input and over split data.
 */
#include "driver/link/crc16_xmodem.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zelkar {
namespace {

TEST(Crc16Xmodem, PublishedCheckValue) {
    const char* check = "123456789";
    EXPECT_EQ(Crc16Xmodem(reinterpret_cast<const std::uint8_t*>(check), std::strlen(check)), 0x31C3);
}

TEST(Crc16Xmodem, EmptyAndContinued) {
    EXPECT_EQ(Crc16Xmodem(nullptr, 0), 0);
    const std::uint8_t bytes[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // The CRC of "1234" seeds the run over "56789".
    EXPECT_EQ(Crc16Xmodem(bytes + 4, 5, Crc16Xmodem(bytes, 4)), 0x31C3);
}

}  // namespace
}  // namespace zelkar
