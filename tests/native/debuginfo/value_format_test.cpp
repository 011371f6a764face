// Values as bytes read from the target, formatted by their cdb type. The
// byte orders and pointer tags are those sdcc 4.2 writes for mcs51 (see
// program_values_test.cpp for the same values read from running programs).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debuginfo/debug_info.h"

namespace zelkar::tool {
namespace {

// Checks the text FormatValue gives for raw target bytes, with types taken from cdb text. Each
// table row pairs a type string with bytes and the expected text; the one parameterised test runs
// every row, passing its type through a one-symbol record and the reader to get a CType. A last
// test builds its CType by hand, since it needs a nesting depth the record text is not used for.
CType TypeOf(const std::string& cdbType) {
    std::string error;
    const std::optional<DebugInfo> info = DebugInfo::ReadCdbText("S:G$v$0_0$0(" + cdbType + "),E,0,0", &error);
    // EXPECT rather than ASSERT, as ASSERT cannot be used in a function that returns a value. On a
    // failed read the default CType lets the caller go on, so that row is already marked failed.
    EXPECT_TRUE(info) << error;
    return info ? info->Symbols().at(0).type : CType();
}

struct Formatted {
    const char* type;
    // In the target's memory order, lowest address first. The count may differ from the type's
    // size: extra bytes are ignored, too few make the value show as plain bytes.
    std::vector<uint8_t> bytes;
    const char* text;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Formatted; a
// failing row is then named by its type and text.
void PrintTo(const Formatted& c, std::ostream* out) { *out << c.type << " -> " << c.text; }

class ValueFormat : public ::testing::TestWithParam<Formatted> {};

TEST_P(ValueFormat, ShowsTheValueAsC) {
    EXPECT_EQ(FormatValue(TypeOf(GetParam().type), GetParam().bytes), GetParam().text);
}

// A printable character follows its number, quoted and escaped as in C. 0x20 still gets one, 0x07
// and 0x7F do not. Sign comes from the type: 0xFD is 253 unsigned, and 253 - 256 = -3 signed.
INSTANTIATE_TEST_SUITE_P(
    Chars, ValueFormat,
    ::testing::Values(Formatted{"{1}SC:U", {0x41}, "65 'A'"}, Formatted{"{1}SC:U", {0x07}, "7"},
                      Formatted{"{1}SC:U", {0xFD}, "253"}, Formatted{"{1}SC:S", {0xFD}, "-3"},
                      Formatted{"{1}SC:U", {0x7F}, "127"}, Formatted{"{1}SC:U", {0x20}, "32 ' '"},
                      Formatted{"{1}SC:U", {'\''}, "39 '\\''"}, Formatted{"{1}SC:U", {'\\'}, "92 '\\\\'"},
                      Formatted{"{1}SC:U", {0x41, 0x42}, "65 'A'"}));  // bytes past the object are not part of it

// Low byte first, with the width taken from the size in braces and not from the type's letters: SI
// is read as 2 or 8 bytes. FB FF is 0xFFFB, so 65531 - 65536 = -5; 00 00 C0 3F is the float
// 0x3FC00000, 1.5.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ValueFormat,
    ::testing::Values(Formatted{"{2}SI:S", {0xFB, 0xFF}, "-5"}, Formatted{"{2}SI:U", {0xEF, 0xBE}, "48879"},
                      Formatted{"{2}SI:S", {0x00, 0x80}, "-32768"}, Formatted{"{2}SS:U", {0x34, 0x12}, "4660"},
                      Formatted{"{4}SL:S", {0xA0, 0x86, 0x01, 0x00}, "100000"},
                      Formatted{"{4}SL:S", {0xFF, 0xFF, 0xFF, 0xFF}, "-1"},
                      Formatted{"{4}SL:U", {0x00, 0x5E, 0xD0, 0xB2}, "3000000000"},
                      Formatted{"{8}SI:S", {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "-2"},
                      Formatted{"{8}SI:U", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "18446744073709551615"},
                      Formatted{"{4}SF:S", {0x00, 0x00, 0xC0, 0x3F}, "1.5"},
                      Formatted{"{4}SF:S", {0x00, 0x00, 0x20, 0xC1}, "-10"}, Formatted{"{1}SB0$1:U", {0x01}, "1"},
                      Formatted{"{1}SX:U", {0x00}, "0"}));

// Bit-fields as sdcc lays them out (struct { unsigned lo:4; unsigned mid:12;
// signed neg:3; }): the bits from the field's start, the rest of the bytes
// left out.
INSTANTIATE_TEST_SUITE_P(
    BitFields, ValueFormat,
    ::testing::Values(Formatted{"{1}SB0$4:U", {0xF9}, "9"}, Formatted{"{1}SB3$5:U", {0xEF}, "29"},
                      Formatted{"{2}SB0$12:U", {0xBC, 0xFA}, "2748"},  // 0xABC below another field's bits
                      Formatted{"{1}SB4$3:S", {0x6F}, "-2"}, Formatted{"{1}SB4$3:S", {0x3F}, "3"},
                      Formatted{"{1}SB2$1:U", {0x04}, "1"}, Formatted{"{1}SB2$1:U", {0xFB}, "0"},
                      Formatted{"{1}SB7$1:S", {0x80}, "-1"}));

// A generic pointer takes its space from the tag, the others from their declarator. Tag 0x40
// covers all internal RAM, so the address decides: 0x28 is data, 0x90 idata. Code and xdata
// addresses have four digits, the rest two. An unusual tag still gives a space but is shown too.
INSTANTIATE_TEST_SUITE_P(
    Pointers, ValueFormat,
    ::testing::Values(  // generic: low, high, tag
        Formatted{"{3}DG,SC:U", {0x34, 0x12, 0x00}, "0x1234 (xdata)"},
        Formatted{"{3}DG,SC:U", {0x00, 0x00, 0x00}, "0x0000 (xdata)"},  // NULL is shown as it is
        Formatted{"{3}DG,SC:U", {0xD9, 0x00, 0x80}, "0x00D9 (code)"},
        Formatted{"{3}DG,SC:U", {0x28, 0x00, 0x40}, "0x28 (data)"},
        Formatted{"{3}DG,SC:U", {0x90, 0x00, 0x40}, "0x90 (idata)"},
        Formatted{"{3}DG,SC:U", {0x01, 0x00, 0x60}, "0x01 (pdata)"},
        Formatted{"{3}DG,SC:U", {0x34, 0x12, 0x12}, "0x1234 (xdata, tag 0x12)"},
        Formatted{"{3}DG,SC:U", {0x34, 0x12, 0xC0}, "0x1234 (code, tag 0xC0)"},
        Formatted{"{3}DG,STpoint:S", {0x21, 0x00, 0x40}, "0x21 (data)"},
        Formatted{"{2}DX,SC:U", {0x03, 0x00}, "0x0003 (xdata)"}, Formatted{"{2}DC,SC:U", {0x49, 0x01}, "0x0149 (code)"},
        Formatted{"{2}DC,DF,SI:S", {0x8D, 0x00}, "0x008D (code)"}, Formatted{"{1}DD,SC:U", {0x28}, "0x28 (data)"},
        Formatted{"{1}DI,SC:U", {0x90}, "0x90 (idata)"}, Formatted{"{1}DP,SC:U", {0x01}, "0x01 (pdata)"}));

// A char array is shown as a string only if it has a NUL after at least one character and the
// characters before it are printable; otherwise its elements are listed. Nested arrays apply this
// row by row: 6 bytes over 2 rows give 3 each, "ab" and "c".
INSTANTIATE_TEST_SUITE_P(
    Arrays, ValueFormat,
    ::testing::Values(Formatted{"{3}DA3d,SC:U", {1, 2, 3}, "{1, 2, 3}"},
                      Formatted{"{7}DA7d,SC:U", {'z', 'e', 'l', 'k', 'a', 'r', 0}, "\"zelkar\""},
                      Formatted{"{5}DA5d,SC:U", {'a', 'b', 0, 0, 0}, "\"ab\""},
                      Formatted{"{4}DA4d,SC:U", {'a', '"', '\\', 0}, "\"a\\\"\\\\\""},
                      Formatted{"{3}DA3d,SC:U", {'a', 'b', 'c'}, "{97 'a', 98 'b', 99 'c'}"},  // no NUL
                      Formatted{"{3}DA3d,SC:U", {0, 0, 0}, "{0, 0, 0}"},
                      Formatted{"{3}DA3d,SC:U", {'a', 0x01, 0}, "{97 'a', 1, 0}"},
                      Formatted{"{4}DA2d,SI:S", {0xFF, 0xFF, 0x02, 0x00}, "{-1, 2}"},
                      Formatted{"{6}DA2d,DA3d,SC:U", {1, 2, 3, 4, 5, 6}, "{{1, 2, 3}, {4, 5, 6}}"},
                      Formatted{"{6}DA2d,DA3d,SC:U", {'a', 'b', 0, 'c', 0, 0}, "{\"ab\", \"c\"}"},
                      Formatted{
                          "{6}DA2d,DG,SC:U", {0x01, 0x00, 0x00, 0x02, 0x00, 0x80}, "{0x0001 (xdata), 0x0002 (code)}"}));

// The fallback when no value can be made: each byte in hex, in memory order.
INSTANTIATE_TEST_SUITE_P(
    AsBytes, ValueFormat,
    ::testing::Values(Formatted{"{3}STpoint:S", {0x01, 0x02, 0x03}, "{0x01, 0x02, 0x03}"},
                      Formatted{"{1}:S", {0x01}, "{0x01}"},                   // _Bool: no type written
                      Formatted{"{2}DF,SV:S", {0x12, 0x34}, "{0x12, 0x34}"},  // a function has no value
                      Formatted{"{5}DA2d,SI:S", {1, 2, 3, 4, 5}, "{0x01, 0x02, 0x03, 0x04, 0x05}"},  // 5 / 2
                      Formatted{"{0}DA0d,SC:U", {}, "{}"},
                      // fewer bytes than the type needs
                      Formatted{"{2}SI:S", {0x01}, "{0x01}"}, Formatted{"{3}DG,SC:U", {0x01, 0x02}, "{0x01, 0x02}"},
                      Formatted{"{3}DA3d,SC:U", {0x01}, "{0x01}"}, Formatted{"{1}SC:U", {}, "{}"}));

TEST(ValueFormat, TooDeepATypeIsShownAsBytes) {
    CType type;
    type.base = CType::Base::Char;
    type.size = 1;
    // Arrays of one element keep the object at one byte, so the single byte given is enough and
    // only the depth can cause the fallback.
    type.declarators.assign(100000, CType::Declarator{CType::Declarator::Array, 1});
    EXPECT_EQ(FormatValue(type, {0x41}), "{0x41}");
}

}  // namespace
}  // namespace zelkar::tool
