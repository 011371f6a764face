// The call stack walk over a hand-made program in a fake target: a good
// walk, and each check that must stop it cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "debugmodel/call_stack.h"
#include "tests/native/debugmodel/code_builder.h"
#include "tests/native/debugmodel/fake_target.h"

namespace zelkar::debug {
namespace {

using testing::CodeBuilder;
using testing::FakeTarget;

// main at 0100 calls f at 0200, which saves R7 and calls g at 0300, which
// saves ACC; isr at 0400 saves PSW; h at 0500 sets SP itself. Code at 0050
// has no symbols and calls g. The startup code sets SP to 2F: the stack
// starts at 30.
constexpr char kCdb[] =
    "M:prog\n"
    "F:G$main$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
    "F:G$f$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
    "F:G$g$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
    "F:G$isr$0_0$0({2}DF,SV:S),C,0,0,1,1,0\n"
    "F:G$h$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
    "L:G$main$0$0:100\nL:XG$main$0$0:104\n"
    "L:G$f$0$0:200\nL:XG$f$0$0:207\n"
    "L:G$g$0$0:300\nL:XG$g$0$0:305\n"
    "L:G$isr$0$0:400\nL:XG$isr$0$0:405\n"
    "L:G$h$0$0:500\nL:XG$h$0$0:504\n"
    "L:C$prog.c$10$1_0$1:100\nL:C$prog.c$11$1_0$1:101\nL:C$prog.c$12$1_0$1:104\n"
    "L:C$prog.c$20$1_0$2:200\nL:C$prog.c$21$1_0$2:202\nL:C$prog.c$22$1_0$2:205\n"
    "L:C$prog.c$30$1_0$3:300\nL:C$prog.c$31$1_0$3:302\nL:C$prog.c$32$1_0$3:303\n"
    "L:C$prog.c$40$1_0$4:400\nL:C$prog.c$41$1_0$4:402\n"
    "L:C$prog.c$50$1_0$5:500\nL:C$prog.c$51$1_0$5:503\n";

void Place(FakeTarget& target, const CodeBuilder& code) {
    const std::vector<std::uint8_t> bytes = code.Finish();
    std::copy(bytes.begin(), bytes.end(), target.code.begin() + code.Start());
}

struct FakeProgram {
    FakeProgram() : info(*tool::DebugInfo::ReadCdbText(kCdb, nullptr)) {
        Place(target, CodeBuilder(0x0000).Bytes({0x02, 0x00, 0x30}));                    // LJMP 0030
        Place(target, CodeBuilder(0x0030).Bytes({0x75, 0x81, 0x2F, 0x02, 0x01, 0x00}));  // MOV SP,#2F ; LJMP main
        Place(target, CodeBuilder(0x0050).Bytes({0x12, 0x03, 0x00, 0x80, 0xFE}));        // LCALL g ; SJMP $
        Place(target, CodeBuilder(0x0100).Bytes({0x00, 0x12, 0x02, 0x00, 0x80, 0xFE}));  // NOP ; LCALL f ; SJMP $
        Place(target, CodeBuilder(0x0200).Bytes({0xC0, 0x07, 0x12, 0x03, 0x00, 0xD0, 0x07, 0x22}));
        Place(target, CodeBuilder(0x0300).Bytes({0xC0, 0xE0, 0x00, 0xD0, 0xE0, 0x22}));
        Place(target, CodeBuilder(0x0400).Bytes({0xC0, 0xD0, 0x00, 0xD0, 0xD0, 0x32}));
        Place(target, CodeBuilder(0x0500).Bytes({0x75, 0x81, 0x40, 0x00, 0x22}));  // MOV SP,#40 ; NOP ; RET
    }

    // Pushes as the program would: a return address low byte first.
    void PushReturn(std::uint16_t address) {
        Push(std::uint8_t(address));
        Push(std::uint8_t(address >> 8));
    }
    void Push(std::uint8_t value) {
        sp = std::uint8_t(sp + 1);
        target.iram[sp] = value;
        target.sfr[0x81] = sp;
    }
    // main called f, f pushed R7 and called g, g pushed ACC and stopped at
    // 0302.
    void StopInG() {
        PushReturn(0x0104);
        Push(0x77);
        PushReturn(0x0205);
        Push(0xAA);
        target.pc = 0x0302;
    }
    CallStack Walk() { return WalkCallStack(target, info); }

    tool::DebugInfo info;
    FakeTarget target;
    std::uint8_t sp = 0x2F;
};

unsigned LineOf(const StackFrame& frame) { return frame.line ? frame.line->line : 0; }

TEST(CallStackWalk, FollowsCallsToMain) {
    FakeProgram program;
    program.StopInG();
    const CallStack stack = program.Walk();
    EXPECT_EQ(stack.end, WalkEnd::kMain);
    EXPECT_STREQ(WalkEndText(stack.end), "");
    ASSERT_EQ(stack.frames.size(), 3u);
    struct Expected {
        const char* function;
        std::uint16_t pc;
        unsigned line;
        std::uint8_t base;
    } const expected[] = {{"g", 0x0302, 31, 0x33}, {"f", 0x0205, 21, 0x30}, {"main", 0x0104, 11, 0x30}};
    for (std::size_t i = 0; i < 3; ++i) {
        const StackFrame& frame = stack.frames[i];
        ASSERT_TRUE(frame.function) << i;
        EXPECT_EQ(frame.function->name, expected[i].function) << i;
        EXPECT_EQ(frame.pc, expected[i].pc) << i;
        EXPECT_EQ(LineOf(frame), expected[i].line) << i << ": the line of the call for outer frames";
        EXPECT_EQ(frame.base, expected[i].base) << i;
        EXPECT_FALSE(frame.interrupt) << i;
    }
}

TEST(CallStackWalk, AnInterruptHandlersReturnAddressMayBeAnyInstruction) {
    // f was at its POP (0205, not after a call) when the interrupt came.
    FakeProgram program;
    program.PushReturn(0x0104);
    program.Push(0x77);
    program.PushReturn(0x0205);
    program.Push(0xD0);
    program.target.pc = 0x0402;
    const CallStack stack = program.Walk();
    EXPECT_EQ(stack.end, WalkEnd::kMain);
    ASSERT_EQ(stack.frames.size(), 3u);
    EXPECT_EQ(stack.frames[0].function->name, "isr");
    EXPECT_TRUE(stack.frames[0].interrupt);
    EXPECT_EQ(stack.frames[0].base, 0x33);
    EXPECT_EQ(stack.frames[1].function->name, "f");
    EXPECT_EQ(LineOf(stack.frames[1]), 22u) << "interrupted, not calling: the line at the PC";
    EXPECT_FALSE(stack.frames[1].interrupt);
    EXPECT_EQ(stack.frames[2].function->name, "main");
}

// Each check that ends the walk early, with the frames found before it.
struct Broken {
    const char* name;
    std::function<void(FakeProgram&)> arrange;
    WalkEnd end;
    std::vector<std::string> functions;  // of the frames, "" for code without symbols
    bool lastHasBase;
};

TEST(CallStackWalk, StopsCleanlyWhereACheckFails) {
    const Broken cases[] = {
        {"return address after a call into another function",
         [](FakeProgram& p) {
             p.PushReturn(0x0104);  // main's call of f, found by g
             p.Push(0xAA);
             p.target.pc = 0x0302;
         },
         WalkEnd::kNotACall,
         {"g"},
         true},
        {"return address after an instruction that is no call",
         [](FakeProgram& p) {
             p.PushReturn(0x0207);  // after f's POP
             p.Push(0xAA);
             p.target.pc = 0x0302;
         },
         WalkEnd::kNotACall,
         {"g"},
         true},
        {"return address below the stack's start",
         [](FakeProgram& p) {
             p.Push(0xAA);  // g's push, and no return address under it
             p.target.pc = 0x0302;
         },
         WalkEnd::kStackExhausted,
         {"g"},
         false},
        {"stopped in code without symbols",
         [](FakeProgram& p) { p.target.pc = 0x0053; },
         WalkEnd::kUnknownCode,
         {""},
         false},
        {"called from code without symbols",
         [](FakeProgram& p) {
             p.PushReturn(0x0053);
             p.Push(0xAA);
             p.target.pc = 0x0302;
         },
         WalkEnd::kUnknownCode,
         {"g", ""},
         false},
        {"SP set to a constant before the PC",
         [](FakeProgram& p) {
             p.PushReturn(0x0104);
             p.target.pc = 0x0503;
         },
         WalkEnd::kCodeNotFollowed,
         {"h"},
         false},
        {"without startup code the stack may start at 08 and no lower",
         [](FakeProgram& p) {
             std::fill(p.target.code.begin(), p.target.code.begin() + 0x40, 0x00);
             p.sp = 0x06;
             p.PushReturn(0x0205);  // at 07 and 08: below 08
             p.Push(0xAA);
             p.target.pc = 0x0302;
         },
         WalkEnd::kStackExhausted,
         {"g"},
         false},
    };
    for (const Broken& c : cases) {
        FakeProgram program;
        c.arrange(program);
        const CallStack stack = program.Walk();
        EXPECT_EQ(stack.end, c.end) << c.name;
        EXPECT_STRNE(WalkEndText(stack.end), "") << c.name;
        std::vector<std::string> functions;
        for (const StackFrame& frame : stack.frames) functions.push_back(frame.function ? frame.function->name : "");
        EXPECT_EQ(functions, c.functions) << c.name;
        ASSERT_FALSE(stack.frames.empty()) << c.name;
        EXPECT_EQ(stack.frames.back().base.has_value(), c.lastHasBase) << c.name;
    }
}

TEST(CallStackWalk, WithoutStartupCodeTheStackStartsAt08) {
    FakeProgram program;
    std::fill(program.target.code.begin(), program.target.code.begin() + 0x40, 0x00);
    program.sp = 0x07;
    program.PushReturn(0x0104);  // main's call of f, at 08 and 09
    program.Push(0x77);
    program.PushReturn(0x0205);
    program.target.pc = 0x0300;
    const CallStack stack = program.Walk();
    EXPECT_EQ(stack.end, WalkEnd::kMain);
    ASSERT_EQ(stack.frames.size(), 3u);
    EXPECT_EQ(stack.frames[1].base, 0x08);
    EXPECT_EQ(stack.frames[2].base, 0x08) << "main pushed nothing";
}

// Reads of the stack fail; code and SFRs read.
struct StackUnreadable : FakeTarget {
    bool Read(tool::Space space, std::uint32_t address, std::uint8_t* out, std::size_t count) override {
        if (space == tool::Space::Idata || space == tool::Space::Data) return false;
        return FakeTarget::Read(space, address, out, count);
    }
};

TEST(CallStackWalk, AFailedReadEndsTheWalkWithTheFrameFound) {
    FakeProgram program;
    program.StopInG();
    StackUnreadable target;
    target.code = program.target.code;
    target.iram = program.target.iram;
    target.sfr = program.target.sfr;
    target.pc = program.target.pc;
    const CallStack stack = WalkCallStack(target, program.info);
    EXPECT_EQ(stack.end, WalkEnd::kReadFailed);
    ASSERT_EQ(stack.frames.size(), 1u);
    EXPECT_EQ(stack.frames[0].function->name, "g");
    EXPECT_EQ(stack.frames[0].base, 0x33) << "its own pushes were known";
}

}  // namespace
}  // namespace zelkar::debug
