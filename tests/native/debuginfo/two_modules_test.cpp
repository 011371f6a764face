// Programs linked from several modules, as sdcc 4.2 wrote their .cdb
// (assembler line records left out). a.c and b.c each have a file static
// "shared"; main in a.c calls helper_b in b.c, which has a static local n:
//
//   a.c: static int shared = 1; int ga; int helper_b(int);
//        void main(void) { int i; for (...) ga += helper_b(i) + shared; ... }
//   b.c: static int shared = 7;
//        int helper_b(int x) { static unsigned char n; n++; return x + shared + n; }
#include <gtest/gtest.h>

#include "debuginfo/debug_info.h"

namespace zelkar::tool {
namespace {

constexpr const char* kTwoModules =
    "M:a\n"
    "F:G$main$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
    "S:Fa$shared$0_0$0({2}SI:S),E,0,0\n"
    "S:G$ga$0_0$0({2}SI:S),E,0,0\n"
    "S:La.main$i$1_0$3({2}SI:S),R,0,0,[r6,r7]\n"
    "S:G$helper_b$0_0$0({2}DF,SI:S),C,0,0\n"
    "S:G$main$0_0$0({2}DF,SV:S),C,0,0\n"
    "M:b\n"
    "F:G$helper_b$0_0$0({2}DF,SI:S),C,0,0,0,0,0\n"
    "S:Fb$shared$0_0$0({2}SI:S),E,0,0\n"
    "S:Lb.helper_b$n$1_0$2({1}SC:U),E,0,0\n"
    "S:G$helper_b$0_0$0({2}DF,SI:S),C,0,0\n"
    "L:Fa$shared$0_0$0:8\n"
    "L:G$ga$0_0$0:A\n"
    "L:Fb$shared$0_0$0:C\n"
    "L:Lb.helper_b$n$1_0$2:E\n"
    "L:C$a.c$1$1_0$3:5F\n"
    "L:C$b.c$1$1_0$2:65\n"
    "L:C$a.c$4$0_0$3:6E\n"
    "L:C$a.c$7$1_0$3:6E\n"
    "L:G$main$0$0:6E\n"
    "L:C$a.c$8$1_0$3:A8\n"
    "L:C$a.c$9$1_0$3:AA\n"
    "L:XG$main$0$0:AA\n"
    "L:C$b.c$2$0_0$2:AB\n"
    "L:G$helper_b$0$0:AB\n"
    "L:C$b.c$5$1_0$2:AF\n"
    "L:C$b.c$6$1_0$2:B1\n"
    "L:C$b.c$7$1_0$2:C5\n"
    "L:XG$helper_b$0$0:C5\n";

DebugInfo Read(const char* text) {
    std::string error;
    std::optional<DebugInfo> info = DebugInfo::ReadCdbText(text, &error);
    EXPECT_TRUE(info) << error;
    return info ? std::move(*info) : DebugInfo();
}

TEST(TwoModules, EachFunctionSeesItsOwnModulesStatics) {
    const DebugInfo info = Read(kTwoModules);
    const Function* main = info.FindFunction("main");
    const Function* helper = info.FindFunction("helper_b");
    ASSERT_TRUE(main && helper);
    EXPECT_EQ(main->module, "a");
    EXPECT_EQ(helper->module, "b");

    const Symbol* sharedInA = info.FindVariable("shared", main);
    const Symbol* sharedInB = info.FindVariable("shared", helper);
    ASSERT_TRUE(sharedInA && sharedInB);
    EXPECT_EQ(sharedInA->address, 0x8u);
    EXPECT_EQ(sharedInB->address, 0xCu);
    EXPECT_EQ(info.FindVariable("shared", nullptr), sharedInA) << "without a function: the first module's";

    EXPECT_EQ(info.FindVariable("n", helper)->address, 0xEu);
    EXPECT_FALSE(info.FindVariable("n", main));
    EXPECT_EQ(info.FindVariable("ga", helper), info.FindVariable("ga", main));
}

TEST(TwoModules, KeepOneSymbolForAGlobalDeclaredInBoth) {
    const DebugInfo info = Read(kTwoModules);
    size_t helpers = 0;
    for (const Symbol& symbol : info.Symbols()) helpers += symbol.name == "helper_b";
    EXPECT_EQ(helpers, 1u);
    const Symbol* helper = info.FindVariable("helper_b", nullptr);
    ASSERT_TRUE(helper);
    EXPECT_EQ(helper->module, "b") << "the module that defines it, though a.c declared it first";
    EXPECT_EQ(helper->address, 0xABu);
}

TEST(TwoModules, LinesKeepTheirFiles) {
    const DebugInfo info = Read(kTwoModules);
    EXPECT_EQ(info.AddressOfLine("b.c", 5), 0xAFu);
    EXPECT_EQ(info.AddressOfLine("a.c", 5), 0x6Eu) << "a.c line 7, not b.c line 5";
    ASSERT_TRUE(info.LineAt(0xB0));
    EXPECT_EQ(info.LineAt(0xB0)->file, "b.c");
    EXPECT_EQ(info.LineAt(0xB0)->line, 5u);
    EXPECT_FALSE(info.FunctionAt(0x65)) << "b.c's initializer runs before main";
    ASSERT_TRUE(info.LineAt(0x66)) << "its line is shown there";
    EXPECT_EQ(info.LineAt(0x66)->file, "b.c");
    EXPECT_EQ(info.LineAt(0x66)->line, 1u);
}

// d.c defines "int ga; __xdata unsigned char xbuf[4];", c.c (linked after
// it) declares them extern, xbuf without a size; and the reverse order.
TEST(TwoModules, AnExternArrayWithoutSizeDoesNotHideTheDefinition) {
    const std::string defined = "M:d\nS:G$xbuf$0_0$0({4}DA4d,SC:U),F,0,0\n";
    const std::string declared = "M:c\nS:G$xbuf$0_0$0({0}DA0d,SC:U),F,0,0\n";
    for (const std::string& text :
         {defined + declared + "L:G$xbuf$0_0$0:1\n", declared + defined + "L:G$xbuf$0_0$0:1\n"}) {
        const DebugInfo info = Read(text.c_str());
        ASSERT_EQ(info.Symbols().size(), 1u);
        EXPECT_EQ(info.Symbols()[0].type.ToString(), "unsigned char [4]");
        EXPECT_EQ(info.Symbols()[0].module, "d");
        EXPECT_EQ(info.Symbols()[0].address, 0x1u);
    }
}

}  // namespace
}  // namespace zelkar::tool
