// Types as sdcc 4.2 writes them in S records (most cases copied from its
// output for mcs51), read through a one-record cdb.
#include <gtest/gtest.h>

#include <string>

#include "debuginfo/debug_info.h"

namespace zelkar::tool {
namespace {

// Feeds single type strings through the cdb reader and checks what comes out: the C spelling,
// base, size, declarators and bit-field bounds, or an error. ReadOneSymbol wraps the type in one S
// record, so a good type gives exactly one symbol and the tests look at Symbols()[0]. Tables drive
// TypeSpelling and BrokenType; the plain tests check details that the spelling does not show, such
// as where a bit-field starts.
std::optional<DebugInfo> ReadOneSymbol(const std::string& type, std::string* error) {
    return DebugInfo::ReadCdbText("S:G$v$0_0$0(" + type + "),E,0,0\n", error);
}

// size is that of the whole object while base is that of the innermost type: "{3}DG,SC:U" has base
// Char but size 3, the pointer's own bytes.
struct Spelling {
    const char* type;
    const char* spelled;
    CType::Base base;
    unsigned size;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Spelling. Without it a failing case would be printed as the struct's raw bytes.
void PrintTo(const Spelling& c, std::ostream* out) { *out << c.type; }

class TypeSpelling : public ::testing::TestWithParam<Spelling> {};

TEST_P(TypeSpelling, ReadsAndSpellsTheType) {
    const Spelling c = GetParam();
    std::string error;
    const std::optional<DebugInfo> info = ReadOneSymbol(c.type, &error);
    // Has to be fatal: the next lines dereference info, which is empty after a read error.
    ASSERT_TRUE(info) << error;
    ASSERT_EQ(info->Symbols().size(), 1u);
    const CType& type = info->Symbols()[0].type;
    EXPECT_EQ(type.ToString(), c.spelled);
    EXPECT_EQ(type.base, c.base);
    EXPECT_EQ(type.size, c.size);
}

using B = CType::Base;
INSTANTIATE_TEST_SUITE_P(
    Sdcc, TypeSpelling,
    ::testing::Values(
        Spelling{"{1}SC:U", "unsigned char", B::Char, 1},                                       // also plain char
        Spelling{"{1}SC:S", "signed char", B::Char, 1}, Spelling{"{2}SI:S", "int", B::Int, 2},  // also short
        Spelling{"{2}SI:U", "unsigned int", B::Int, 2}, Spelling{"{2}SS:S", "short", B::Short, 2},
        Spelling{"{4}SL:S", "long", B::Long, 4}, Spelling{"{4}SL:U", "unsigned long", B::Long, 4},
        Spelling{"{8}SI:S", "long long", B::Int, 8}, Spelling{"{16}DA2d,SI:U", "unsigned long long [2]", B::Int, 16},
        Spelling{"{4}SF:S", "float", B::Float, 4}, Spelling{"{1}SB0$1:U", "__bit", B::Bit, 1},
        Spelling{"{1}SX:U", "__bit", B::Bit, 1}, Spelling{"{1}SB3$5:U", "unsigned int : 5", B::Bit, 1},
        Spelling{"{2}SB0$12:U", "unsigned int : 12", B::Bit, 2}, Spelling{"{1}SB4$3:S", "int : 3", B::Bit, 1},
        Spelling{"{1}:S", "?", B::Unknown, 1},  // _Bool: no base written
        Spelling{"{7}STpoint:S", "struct point", B::Struct, 7},
        Spelling{"{8}DA8d,SC:U", "unsigned char [8]", B::Char, 8},
        Spelling{"{6}DA2d,DA3d,SC:U", "unsigned char [2][3]", B::Char, 6},
        Spelling{"{3}DG,SC:U", "unsigned char *", B::Char, 3},
        Spelling{"{3}DG,STpoint:S", "struct point *", B::Struct, 3},
        Spelling{"{2}DX,SC:U", "__xdata unsigned char *", B::Char, 2},
        Spelling{"{2}DC,SC:U", "__code unsigned char *", B::Char, 2},
        Spelling{"{1}DD,SC:U", "__data unsigned char *", B::Char, 1},
        Spelling{"{1}DI,SC:U", "__idata unsigned char *", B::Char, 1},
        Spelling{"{1}DP,SC:U", "__pdata unsigned char *", B::Char, 1},
        Spelling{"{1}DD,DX,SC:U", "__xdata unsigned char * __data *", B::Char, 1},
        Spelling{"{6}DA2d,DG,SI:S", "int *[2]", B::Int, 6},
        Spelling{"{2}DX,DA3d,SC:U", "__xdata unsigned char (*)[3]", B::Char, 2},
        Spelling{"{2}DF,SV:S", "void (function)", B::Void, 2},
        Spelling{"{2}DF,DG,SC:U", "unsigned char * (function)", B::Char, 2},
        Spelling{"{2}DC,DF,SI:S", "int (*)()", B::Int, 2}, Spelling{"{4}DA2d,DC,DF,SV:S", "void (*[2])()", B::Void, 4},
        Spelling{"{1}SZ:U", "?", B::Unknown, 1}));  // a base letter sdcc 4.2 does not write

// The list runs from the outside in, as the record does: an array of 2, of pointers into code, to
// functions. Reversing it would turn the type into a function returning a pointer to an array.
TEST(TypeDeclarators, KeepSdccsOrderCountsAndSpaces) {
    std::string error;
    const std::optional<DebugInfo> info = ReadOneSymbol("{4}DA2d,DC,DF,SV:S", &error);
    ASSERT_TRUE(info) << error;
    const std::vector<CType::Declarator>& d = info->Symbols()[0].type.declarators;
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].kind, CType::Declarator::Array);
    EXPECT_EQ(d[0].count, 2u);
    EXPECT_EQ(d[1].kind, CType::Declarator::Pointer);
    EXPECT_EQ(d[1].pointsInto, Space::Code);
    EXPECT_FALSE(d[1].generic);
    EXPECT_EQ(d[2].kind, CType::Declarator::Function);

    const std::optional<DebugInfo> generic = ReadOneSymbol("{3}DG,SC:U", &error);
    ASSERT_TRUE(generic) << error;
    // at(0) throws on an empty list, which GoogleTest reports as a failure, where operator[] would
    // be undefined.
    EXPECT_TRUE(generic->Symbols()[0].type.declarators.at(0).generic);
    // The sign belongs to the base type and has to survive the pointer in front of it.
    EXPECT_TRUE(generic->Symbols()[0].type.isUnsigned);
}

// Struct members' bit-fields: where they start and how wide they are. A
// form sdcc does not write still reads, as a plain bit.
TEST(TypeBitField, KeepsStartAndWidth) {
    // Start and width both 0 mean that no bounds were kept. That is expected for a missing,
    // non-numeric or third number, for width 0, and for start 9 in a one-byte object, while width
    // 12 is kept in a two-byte one.
    struct Case {
        const char* type;
        unsigned start, width;
    } const cases[] = {
        {"{1}SB0$1:U", 0, 1}, {"{1}SB3$5:U", 3, 5},   {"{2}SB0$12:U", 0, 12}, {"{1}SB4$3:S", 4, 3},
        {"{1}SX:U", 0, 0},    {"{1}SB:U", 0, 0},      {"{1}SB9$1:U", 0, 0},   {"{1}SB0$0:U", 0, 0},
        {"{1}SBx$1:U", 0, 0}, {"{1}SB1$2$3:U", 0, 0},
    };
    // The cases share one test, so each message carries the type string to tell which one failed.
    for (const Case& c : cases) {
        std::string error;
        const std::optional<DebugInfo> info = ReadOneSymbol(c.type, &error);
        ASSERT_TRUE(info) << c.type << ": " << error;
        const CType& type = info->Symbols()[0].type;
        EXPECT_EQ(type.base, B::Bit) << c.type;
        EXPECT_EQ(type.bitStart, c.start) << c.type;
        EXPECT_EQ(type.bitWidth, c.width) << c.type;
    }
}

class BrokenType : public ::testing::TestWithParam<const char*> {};

TEST_P(BrokenType, IsAnErrorOnItsLine) {
    std::string error;
    EXPECT_FALSE(ReadOneSymbol(GetParam(), &error));
    // rfind with position 0 matches only at the very start, so this checks the prefix and leaves
    // the rest of the message free. The line is 1 because the record is the whole text.
    EXPECT_EQ(error.rfind("cdb text: line 1: ", 0), 0u) << error;
}

// Items between {size} and :U/:S that the reader does not know make the
// type unknown instead (unknown_type_test.cpp).
INSTANTIATE_TEST_SUITE_P(Sdcc, BrokenType,
                         ::testing::Values("SC:U", "{}SC:U", "{x}SC:U", "{99999999999}SC:U", "{1SC:U", "{1}SC",
                                           "{1}SC:", "{1}SC:Q"));

}  // namespace
}  // namespace zelkar::tool
