// Struct and union layouts from sdcc's T records: members, offsets, types
// and the module a tag belongs to. The records are sdcc 4.2's output for
//
//   struct inner { unsigned char a; int b; };
//   union both { long l; unsigned char bytes[4]; };
//   struct outer { struct inner in; union both u; struct inner *pin;
//                  __xdata unsigned char *px; unsigned char arr[3];
//                  unsigned flags : 3; unsigned more : 5; struct { int q; } anon; };
//   struct wide { unsigned lo : 4; unsigned mid : 12; signed neg : 3; unsigned char c; };
#include <gtest/gtest.h>

#include <string>

#include "debuginfo/debug_info.h"
#include "program_files.h"

namespace zelkar::tool {
namespace {

constexpr const char* kLayouts =
    "M:probe\n"
    "T:Fprobe$inner[({0}S:S$a$0_0$0({1}SC:U),Z,0,0)({1}S:S$b$0_0$0({2}SI:S),Z,0,0)]\n"
    "T:Fprobe$outer[({0}S:S$in$0_0$0({3}STinner:S),Z,0,0)({3}S:S$u$0_0$0({4}STboth:S),Z,0,0)"
    "({7}S:S$pin$0_0$0({3}DG,STinner:S),Z,0,0)({10}S:S$px$0_0$0({2}DX,SC:U),Z,0,0)"
    "({12}S:S$arr$0_0$0({3}DA3d,SC:U),Z,0,0)({15}S:S$flags$0_0$0({1}SB0$3:U),Z,0,0)"
    "({15}S:S$more$0_0$0({1}SB3$5:U),Z,0,0)({16}S:S$anon$0_0$0({2}ST__00000000:S),Z,0,0)]\n"
    "T:Fprobe$__00000000[({0}S:S$q$0_0$0({2}SI:S),Z,0,0)]\n"
    "T:Fprobe$both[({0}S:S$l$0_0$0({4}SL:S),Z,0,0)({0}S:S$bytes$0_0$0({4}DA4d,SC:U),Z,0,0)]\n"
    "T:Fprobe$wide[({0}S:S$lo$0_0$0({1}SB0$4:U),Z,0,0)({1}S:S$mid$0_0$0({2}SB0$12:U),Z,0,0)"
    "({2}S:S$neg$0_0$0({1}SB4$3:S),Z,0,0)({3}S:S$c$0_0$0({1}SC:U),Z,0,0)]\n"
    "S:G$thing$0_0$0({18}STouter:S),E,0,0\n";

DebugInfo Read(const std::string& text) {
    std::string error;
    std::optional<DebugInfo> info = DebugInfo::ReadCdbText(text, &error);
    EXPECT_TRUE(info) << error;
    return info ? std::move(*info) : DebugInfo();
}

TEST(StructLayout, GivesEachMemberItsOffsetAndType) {
    const DebugInfo info = Read(kLayouts);
    const StructLayout* outer = info.FindStruct("outer", "probe");
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->module, "probe");
    struct Expected {
        const char* name;
        unsigned offset;
        const char* type;
    } const members[] = {
        {"in", 0, "struct inner"},        {"u", 3, "struct both"},
        {"pin", 7, "struct inner *"},     {"px", 10, "__xdata unsigned char *"},
        {"arr", 12, "unsigned char [3]"}, {"flags", 15, "unsigned int : 3"},
        {"more", 15, "unsigned int : 5"}, {"anon", 16, "struct __00000000"},
    };
    ASSERT_EQ(outer->members.size(), std::size(members));
    for (size_t i = 0; i < std::size(members); ++i) {
        EXPECT_EQ(outer->members[i].name, members[i].name);
        EXPECT_EQ(outer->members[i].offset, members[i].offset) << members[i].name;
        EXPECT_EQ(outer->members[i].type.ToString(), members[i].type) << members[i].name;
        EXPECT_EQ(outer->Find(members[i].name), &outer->members[i]);
    }
    EXPECT_FALSE(outer->Find("q"));  // a member of the anonymous struct inside, not of this one
    EXPECT_EQ(outer->Find("more")->type.bitStart, 3u);
    EXPECT_EQ(outer->Find("more")->type.bitWidth, 5u);
    // Member structs are looked up in the module of the record they came from.
    EXPECT_EQ(outer->Find("pin")->type.structModule, "probe");
    EXPECT_EQ(info.Symbols().at(0).type.structModule, "probe");
}

TEST(StructLayout, SizeIsTheEndOfTheFurthestMember) {
    const DebugInfo info = Read(kLayouts);
    // sdcc's own sizes: {3}STinner, {4}STboth, {18}STouter, {4}STwide.
    const std::pair<const char*, unsigned> sizes[] = {
        {"inner", 3}, {"both", 4}, {"outer", 18}, {"wide", 4}, {"__00000000", 2}};
    for (const auto& [name, size] : sizes) {
        const StructLayout* layout = info.FindStruct(name, "probe");
        ASSERT_TRUE(layout) << name;
        EXPECT_EQ(layout->Size(), size) << name;
    }
    EXPECT_EQ(Read("T:Fm$empty[]\n").FindStruct("empty", "m")->Size(), 0u);
}

// Two files may give one tag different members; each file's own layout is
// found first, another file's when its own has none.
TEST(StructLayout, IsFoundInItsOwnModuleFirst) {
    const DebugInfo info = Read(
        "M:a\n"
        "T:Fa$pt[({0}S:S$x$0_0$0({2}SI:S),Z,0,0)]\n"
        "S:G$here$0_0$0({2}STpt:S),E,0,0\n"
        "M:b\n"
        "T:Fb$pt[({0}S:S$other$0_0$0({1}SC:U),Z,0,0)]\n"
        "T:Fb$only_b[({0}S:S$y$0_0$0({1}SC:U),Z,0,0)]\n"
        "S:G$there$0_0$0({1}STpt:S),E,0,0\n");
    ASSERT_EQ(info.Structs().size(), 3u);
    EXPECT_EQ(info.FindStruct("pt", "a")->members.at(0).name, "x");
    EXPECT_EQ(info.FindStruct("pt", "b")->members.at(0).name, "other");
    EXPECT_EQ(info.FindStruct("only_b", "a")->module, "b");
    EXPECT_FALSE(info.FindStruct("nowhere", "a"));
    const Symbol* there = info.FindVariable("there", nullptr);
    ASSERT_TRUE(there);
    EXPECT_EQ(info.FindStruct(there->type.structName, there->type.structModule)->module, "b");
}

struct Broken {
    const char* record;
    const char* says;  // part of the message
};

void PrintTo(const Broken& c, std::ostream* out) { *out << c.record; }

class BrokenTypeRecord : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenTypeRecord, IsAnErrorNamingItsLine) {
    std::string error;
    EXPECT_FALSE(DebugInfo::ReadCdbText(std::string("M:m\n") + GetParam().record + "\n", &error));
    EXPECT_EQ(error.rfind("cdb text: line 2: ", 0), 0u) << error;
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Cdb, BrokenTypeRecord,
                         ::testing::Values(Broken{"T:Fm$p", "[members]"}, Broken{"T:Fm$p[", "[members]"},
                                           Broken{"T:Fm$p[({0}S:S$x$0_0$0({2}SI:S),Z,0,0", "[members]"},
                                           Broken{"T:Fm$p[({0}S:S$x$0_0$0({2}SI:S),Z,0,0]", "member list"},
                                           Broken{"T:Fm$p[x]", "member list"},
                                           Broken{"T:Fm$p[(S:S$x$0_0$0({2}SI:S),Z,0,0)]", "offset"},
                                           Broken{"T:Fm$p[({x}S:S$x$0_0$0({2}SI:S),Z,0,0)]", "offset"},
                                           Broken{"T:Fm$p[({0}Q:S$x$0_0$0({2}SI:S),Z,0,0)]", "no S record"},
                                           Broken{"T:Fm$p[({0}S:G$x$0_0$0({2}SI:S),Z,0,0)]", "member scope"},
                                           Broken{"T:Fm$p[({0}S:S$x$0_0$0({2}SI:S))]", "fields"},
                                           Broken{"T:Q$p[]", "scope"}, Broken{"T:F$p[]", "scope"},
                                           Broken{"T:Fm$p$1_0[]", "type name"}, Broken{"T:$p[]", "type name"}));

// The struct of a compiled program, as sdcc laid it out.
TEST(StructLayout, OfACompiledProgram) {
    const DebugInfo info = testing::LoadProgram("spaces");
    const Symbol* origin = info.FindVariable("origin", nullptr);
    ASSERT_TRUE(origin);
    const StructLayout* point = info.FindStruct(origin->type.structName, origin->type.structModule);
    ASSERT_TRUE(point);
    EXPECT_EQ(point->module, "spaces");
    ASSERT_EQ(point->members.size(), 3u);
    EXPECT_EQ(point->members[0].name, "x");
    EXPECT_EQ(point->members[0].offset, 0u);
    EXPECT_EQ(point->members[0].type.ToString(), "int");
    EXPECT_EQ(point->members[1].name, "y");
    EXPECT_EQ(point->members[1].offset, 2u);
    EXPECT_EQ(point->members[1].type.ToString(), "unsigned char");
    EXPECT_EQ(point->members[2].name, "z");
    EXPECT_EQ(point->members[2].offset, 3u);
    EXPECT_EQ(point->members[2].type.ToString(), "long");
    EXPECT_EQ(point->Size(), origin->type.size);
}

}  // namespace
}  // namespace zelkar::tool
