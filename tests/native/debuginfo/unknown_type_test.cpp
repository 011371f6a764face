// Type items the reader does not know, in records it otherwise reads: the
// symbol's type is unknown (its size kept), and the records before and
// after it read as ever. sdcc's _Bool behind a declarator is the empty item
// after it, which keeps the declarators.
#include <gtest/gtest.h>

#include <string>

#include "debuginfo/debug_info.h"

namespace zelkar::tool {
namespace {

using B = CType::Base;

TEST(UnknownTypeItem, MakesOnlyThatSymbolsTypeUnknown) {
    struct Case {
        const char* type;
        unsigned size;
        const char* spelled;
    } const cases[] = {
        {"{8}DA8,SC:U", 8, "?"},
        {"{8}DAd,SC:U", 8, "?"},
        {"{8}DAxd,SC:U", 8, "?"},
        {"{1}SC,DG:U", 1, "?"},
        {"{3}DGG,SC:U", 3, "?"},
        {"{1}XC:U", 1, "?"},
        {"{1}DG,,SC:U", 1, "?"},
        // deeper than any C type
        {"{1}DG,DG,DG,DG,DG,DG,DG,DG,DG,DG,DG,DG,DG,DG,DG,DG,DG,DG,DG,DG,DG,DG,DG,DG,DG,DG,DG,DG,DG,DG,DG,DG,DG,SC:U",
         1, "?"},
        // sdcc's pointer to _Bool and function returning one
        {"{3}DG,:S", 3, "? *"},
        {"{2}DF,:S", 2, "? (function)"},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("M:m\nS:G$before$0_0$0({1}SC:U),E,0,0\nS:G$v$0_0$0(") + c.type +
                                 "),E,0,0\nS:G$after$0_0$0({2}SI:S),E,0,0\nL:G$v$0_0$0:30\nL:G$after$0_0$0:32\n";
        std::string error;
        const std::optional<DebugInfo> info = DebugInfo::ReadCdbText(text, &error);
        ASSERT_TRUE(info) << c.type << ": " << error;
        const Symbol* v = info->FindVariable("v", nullptr);
        ASSERT_NE(v, nullptr) << c.type;
        EXPECT_EQ(v->type.size, c.size) << c.type;
        EXPECT_EQ(v->type.base, B::Unknown) << c.type;
        EXPECT_EQ(v->type.ToString(), c.spelled) << c.type;
        EXPECT_EQ(v->address, 0x30u) << c.type;
        const Symbol* after = info->FindVariable("after", nullptr);
        ASSERT_NE(after, nullptr) << c.type;
        EXPECT_EQ(after->type.ToString(), "int") << c.type;
        EXPECT_EQ(after->address, 0x32u) << c.type;
    }
}

// A struct member's type likewise: the layout keeps the member, of an
// unknown type of its size.
TEST(UnknownTypeItem, MakesOnlyThatMembersTypeUnknown) {
    std::string error;
    const std::optional<DebugInfo> info =
        DebugInfo::ReadCdbText("M:m\nT:Fm$p[({0}S:S$x$0_0$0({2}QQ:S),Z,0,0)({2}S:S$y$0_0$0({1}SC:U),Z,0,0)]\n", &error);
    ASSERT_TRUE(info) << error;
    const StructLayout* p = info->FindStruct("p", "m");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->members.size(), 2u);
    EXPECT_EQ(p->members[0].type.base, B::Unknown);
    EXPECT_EQ(p->members[0].type.size, 2u);
    EXPECT_EQ(p->members[1].type.ToString(), "unsigned char");
    EXPECT_EQ(p->Size(), 3u);
}

}  // namespace
}  // namespace zelkar::tool
