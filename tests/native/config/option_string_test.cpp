/*
 * Checks both directions between the option string and DriverOptions. Parsing first sets the
 * members to their defaults and then applies the tokens from left to right, so the result never
 * depends on what an earlier parse left. Formatting writes the three members in a fixed order as
 * signed decimals, and its output must fit the host's field and parse back to the same values.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "driver/config/driver_options.h"

namespace zelkar {
namespace {

struct ParseCase {
    const char* text;
    DriverOptions expected;
    // Without this, gtest would print a failing parameter as the raw bytes of the struct; with it,
    // the option text is shown.
    friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class ParseOptionStringTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseOptionStringTest, GivesTheOptions) {
    // No case expects a 5, so a member the parser failed to reset shows up.
    DriverOptions options{5, 5, 5};  // whatever an earlier parse left
    ParseOptionString(options, GetParam().text);
    EXPECT_EQ(options.comPort, GetParam().expected.comPort) << GetParam().text;
    EXPECT_EQ(options.baudRate, GetParam().expected.baudRate) << GetParam().text;
    EXPECT_EQ(options.optionBits, GetParam().expected.optionBits) << GetParam().text;
}

// A minus directly after a token letter belongs to the number, so "-O-1" gives -1; in "-S3-B300"
// the second minus follows a digit, ends the number 3 and starts the next token. Numbers beyond 32
// bits stop at the nearest limit instead of wrapping.
INSTANTIATE_TEST_SUITE_P(Texts, ParseOptionStringTest,
                         ::testing::Values(ParseCase{"", {1, 115200, 0x700}},  // every member back to its default
                                           ParseCase{"-S2 -B9600 -O1024", {2, 9600, 0x400}},  //
                                           ParseCase{"-S3-B300", {3, 300, 0x700}},            // no separating space
                                           ParseCase{"-O0", {1, 115200, 0}},                  //
                                           ParseCase{"-Oabc", {1, 115200, 0x700}},    // not a number: member kept
                                           ParseCase{"-S2 -B", {2, 115200, 0x700}},   // letter at the very end
                                           ParseCase{"-s5", {1, 115200, 0x700}},      // lower case is no token
                                           ParseCase{"-S4 -S7", {7, 115200, 0x700}},  // the later token wins
                                           ParseCase{"x -O1", {1, 115200, 1}},        // text before the first '-'
                                           ParseCase{"-O-1", {1, 115200, -1}},        // a negative number
                                           ParseCase{"--S3", {3, 115200, 0x700}},     // the second '-' starts the token
                                           ParseCase{"-B  \t 4800", {1, 4800, 0x700}},  // white space before the number
                                           ParseCase{"-B+19200", {1, 19200, 0x700}},    // an explicit plus sign
                                           ParseCase{"-B12ab34 -S2", {2, 12, 0x700}},   // digits stop at a non-digit
                                           ParseCase{"-X9 -Q -O3", {1, 115200, 3}},     // unknown letters are skipped
                                           ParseCase{"-O99999999999", {1, 115200, INT32_MAX}},  // beyond range: clamped
                                           ParseCase{"-O-99999999999", {1, 115200, INT32_MIN}},  //
                                           ParseCase{"-S2147483647 -B-2147483648", {INT32_MAX, INT32_MIN, 0x700}}));

TEST(ParseOptionString, NullTextGivesTheDefaults) {
    // Starts from zeroes, which are not the defaults, so the call itself must have written them.
    DriverOptions options{};
    ParseOptionString(options, nullptr);
    EXPECT_EQ(options, (DriverOptions{1, 115200, 0x700}));
}

std::string Format(const DriverOptions& options) {
    // The result is copied into a string before this local buffer goes out of scope.
    char buffer[kOptionStringCapacity];
    FormatOptionString(options, buffer);
    return buffer;
}

TEST(FormatOptionString, DefaultsAndNegativeBits) {
    // The bits are written in decimal: 0x700 is 1792.
    EXPECT_EQ(Format({1, 115200, 0x700}), "-S1 -B115200 -O1792");
    EXPECT_EQ(Format({1, 115200, -1}), "-S1 -B115200 -O-1");
}

TEST(FormatOptionString, LongestValuesStayInsideTheHostsFortyTwoBytes) {
    // Larger than the field, so an overrun lands in the 0x5A filling, where the loop below finds
    // it. The longest text is three tokens of 13 characters and two spaces, 41, and its NUL makes
    // 42.
    char buffer[64];
    std::memset(buffer, 0x5A, sizeof buffer);
    FormatOptionString({INT32_MIN, INT32_MIN, INT32_MIN}, buffer);
    EXPECT_STREQ(buffer, "-S-2147483648 -B-2147483648 -O-2147483648");
    for (std::size_t i = kOptionStringCapacity; i < sizeof buffer; ++i) {
        EXPECT_EQ(buffer[i], 0x5A) << "byte " << i << " written";
    }
}

TEST(FormatOptionString, ParsingAFormattedTextGivesTheSameText) {
    // Includes zero bits, a negative port and both 32-bit limits, values that a lost sign or a
    // default left in place would change.
    const DriverOptions samples[] = {{1, 115200, 0x700}, {4, 300, 0}, {-3, 0, -1}, {INT32_MAX, INT32_MIN, 7}};
    for (const DriverOptions& sample : samples) {
        const std::string text = Format(sample);
        DriverOptions parsed{};
        ParseOptionString(parsed, text.c_str());
        EXPECT_EQ(parsed, sample) << text;
        // Formatting what was parsed must also give the same text, so repeated saving does not
        // alter the string.
        EXPECT_EQ(Format(parsed), text);
    }
}

}  // namespace
}  // namespace zelkar
