// A program's debug information written as sdcc 4.2 writes it, and a fake
// stopped target holding its variables, for the expression tests. The
// values in memory are noted beside each symbol.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "debugmodel/expression.h"
#include "tests/native/debugmodel/fake_target.h"

namespace zelkar::debug::testing {

// Module m: globals of each kind, a file static "hidden", and work(), whose
// locals are in registers, nowhere and on the stack. Module n: its own
// file static "hidden" and other().
inline constexpr const char* kFakeCdb =
    "M:m\n"
    "F:G$main$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
    "F:G$work$0_0$0({2}DF,SI:S),C,0,0,0,0,0\n"
    "T:Fm$point[({0}S:S$x$0_0$0({2}SI:S),Z,0,0)({2}S:S$y$0_0$0({1}SC:U),Z,0,0)({3}S:S$z$0_0$0({4}SL:S),Z,0,0)]\n"
    "T:Fm$flags[({0}S:S$mode$0_0$0({1}SB0$3:U),Z,0,0)({0}S:S$count$0_0$0({1}SB3$5:U),Z,0,0)"
    "({1}S:S$level$0_0$0({1}SB0$4:S),Z,0,0)]\n"
    "T:Fm$node[({0}S:S$id$0_0$0({1}SC:U),Z,0,0)({1}S:S$next$0_0$0({2}DX,STnode:S),Z,0,0)"
    "({3}S:S$where$0_0$0({7}STpoint:S),Z,0,0)]\n"
    "T:Fm$word[({0}S:S$whole$0_0$0({2}SI:U),Z,0,0)({0}S:S$half$0_0$0({2}DA2d,SC:U),Z,0,0)]\n"
    "S:G$origin$0_0$0({7}STpoint:S),E,0,0\n"      // data 30: {-2, 9, 70000}
    "S:G$counter$0_0$0({1}SC:U),E,0,0\n"          // data 38: 200
    "S:G$small$0_0$0({1}SC:S),E,0,0\n"            // data 39: -3
    "S:G$total$0_0$0({2}SI:S),E,0,0\n"            // data 3A: -300
    "S:G$big$0_0$0({4}SL:U),E,0,0\n"              // data 3C: 3000000000
    "S:G$ratio$0_0$0({4}SF:S),E,0,0\n"            // data 40: 1.5
    "S:G$settings$0_0$0({2}STflags:S),E,0,0\n"    // data 44: mode 5, count 17, level -3
    "S:G$split$0_0$0({2}STword:S),E,0,0\n"        // data 46: 0x1234
    "S:G$gp_code$0_0$0({3}DG,SC:U),E,0,0\n"       // data 48: &table[1]
    "S:G$gp_xdata$0_0$0({3}DG,SI:S),E,0,0\n"      // data 4B: &readings[2]
    "S:G$gp_idata$0_0$0({3}DG,SC:U),E,0,0\n"      // data 4E: &upper[1]
    "S:G$gp_data$0_0$0({3}DG,STpoint:S),E,0,0\n"  // data 51: &origin
    "S:G$gp_pdata$0_0$0({3}DG,SC:U),E,0,0\n"      // data 54: &paged
    "S:G$xp$0_0$0({2}DX,STnode:S),E,0,0\n"        // data 57: &nodes[0]
    "S:G$dp$0_0$0({1}DD,SC:U),E,0,0\n"            // data 59: &counter
    "S:G$vp$0_0$0({3}DG,SV:S),E,0,0\n"            // data 5A: &origin as void *
    "S:G$fp$0_0$0({2}DC,DF,SV:S),E,0,0\n"         // data 5D: code 0x1000
    "S:Fm$hidden$0_0$0({1}SC:U),E,0,0\n"          // data 60: 7
    "S:G$table$0_0$0({4}DA4d,SC:U),D,0,0\n"       // code 0100: {10, 20, 30, 40}
    "S:G$readings$0_0$0({10}DA5d,SI:S),F,0,0\n"   // xdata 0200: {10, -20, 30, -40, 50}
    "S:G$nodes$0_0$0({20}DA2d,STnode:S),F,0,0\n"  // xdata 0300: a list of two
    "S:G$upper$0_0$0({2}DA2d,SC:U),G,0,0\n"       // idata 90: {0x11, 0x21}
    "S:G$paged$0_0$0({1}SC:U),P,0,0\n"            // pdata 05: 0x5A
    "S:G$P1$0_0$0({1}SC:U),I,0,0\n"               // sfr 90: 0xA5
    "S:G$PSW$0_0$0({1}SC:U),I,0,0\n"              // sfr D0: bank 2
    "S:G$TMR0$0_0$0({2}SI:U),I,0,0\n"             // sfr 8A (low), 8C (high): 0x1234
    "S:G$P1_2$0_0$0({1}SX:U),J,0,0\n"             // P1.2: 1
    "S:G$P1_1$0_0$0({1}SX:U),J,0,0\n"             // P1.1: 0
    "S:G$armed$0_0$0({1}SB0$1:U),H,0,0\n"         // bit 07 (data 20.7): 1
    "S:G$ready$0_0$0({1}SB0$1:U),H,0,0\n"         // the linker wrote no address
    "S:G$main$0_0$0({2}DF,SV:S),C,0,0\n"
    "S:G$work$0_0$0({2}DF,SI:S),C,0,0\n"
    "S:Lm.work$count$1_0$2({1}SC:U),R,0,0,[r7]\n"         // 42
    "S:Lm.work$acc$1_0$2({4}SL:S),R,0,0,[r2,r3,r4,r5]\n"  // 100000
    "S:Lm.work$gone$1_0$2({2}SI:S),R,0,0,[]\n"
    "S:Lm.work$onstack$1_0$2({2}SI:S),B,1,-4\n"
    "S:Lm.work$total$1_0$2({2}SI:S),E,0,0\n"  // data 62: 77
    "M:n\n"
    "F:G$other$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
    "S:Fn$hidden$0_0$0({1}SC:U),E,0,0\n"  // data 61: 8
    "L:G$origin$0_0$0:30\nL:G$counter$0_0$0:38\nL:G$small$0_0$0:39\nL:G$total$0_0$0:3A\n"
    "L:G$big$0_0$0:3C\nL:G$ratio$0_0$0:40\nL:G$settings$0_0$0:44\nL:G$split$0_0$0:46\n"
    "L:G$gp_code$0_0$0:48\nL:G$gp_xdata$0_0$0:4B\nL:G$gp_idata$0_0$0:4E\nL:G$gp_data$0_0$0:51\n"
    "L:G$gp_pdata$0_0$0:54\nL:G$xp$0_0$0:57\nL:G$dp$0_0$0:59\nL:G$vp$0_0$0:5A\nL:G$fp$0_0$0:5D\n"
    "L:Fm$hidden$0_0$0:60\nL:Fn$hidden$0_0$0:61\nL:Lm.work$total$1_0$2:62\n"
    "L:G$table$0_0$0:100\nL:G$readings$0_0$0:200\nL:G$nodes$0_0$0:300\nL:G$upper$0_0$0:90\n"
    "L:G$paged$0_0$0:5\nL:G$P1$0_0$0:90\nL:G$PSW$0_0$0:D0\nL:G$TMR0$0_0$0:8C8A\n"
    "L:G$P1_2$0_0$0:92\nL:G$P1_1$0_0$0:91\nL:G$armed$0_0$0:7\n"
    "L:G$main$0$0:50\nL:XG$main$0$0:7F\nL:G$work$0$0:80\nL:XG$work$0$0:BF\n"
    "L:G$other$0$0:C0\nL:XG$other$0$0:DF\n";

// Little-endian bytes into a memory from an address on.
template <typename Memory>
void Put(Memory& memory, std::size_t address, std::initializer_list<std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) memory[address++] = byte;
}

inline void FillFakeMemory(FakeTarget& target) {
    Put(target.iram, 0x30, {0xFE, 0xFF, 0x09, 0x70, 0x11, 0x01, 0x00});  // origin
    Put(target.iram, 0x38, {200, 0xFD, 0xD4, 0xFE});                     // counter, small, total
    Put(target.iram, 0x3C, {0x00, 0x5E, 0xD0, 0xB2});                    // big
    Put(target.iram, 0x40, {0x00, 0x00, 0xC0, 0x3F});                    // ratio
    // settings: mode 5 | count 17 << 3, then level 0xD under bits of no member
    Put(target.iram, 0x44, {0x8D, 0xFD});
    Put(target.iram, 0x46, {0x34, 0x12});                                            // split
    Put(target.iram, 0x48, {0x01, 0x01, 0x80, 0x04, 0x02, 0x00, 0x91, 0x00, 0x40});  // gp_code, gp_xdata, gp_idata
    Put(target.iram, 0x51, {0x30, 0x00, 0x40, 0x05, 0x00, 0x60});                    // gp_data, gp_pdata
    Put(target.iram, 0x57, {0x00, 0x03, 0x38, 0x30, 0x00, 0x40, 0x00, 0x10});        // xp, dp, vp, fp
    Put(target.iram, 0x60, {7, 8, 77, 0});  // m's hidden, n's hidden, work's total
    Put(target.iram, 0x90, {0x11, 0x21});   // upper, in the indirect half
    target.sfr[0x90] = 0xA5;                // P1, at the same address as upper
    target.sfr[0x91] = 0xEE;
    target.iram[0x20] = 0x80;  // armed
    Put(target.code, 0x100, {10, 20, 30, 40});
    Put(target.xdata, 0x200, {0x0A, 0x00, 0xEC, 0xFF, 0x1E, 0x00, 0xD8, 0xFF, 0x32, 0x00});
    // nodes[0] = {1, &nodes[1], {5, 6, 7}}, nodes[1] = {2, 0, {-1, 0, 100}}
    Put(target.xdata, 0x300, {1, 0x0A, 0x03, 0x05, 0x00, 0x06, 0x07, 0x00, 0x00, 0x00});
    Put(target.xdata, 0x30A, {2, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x64, 0x00, 0x00, 0x00});
    target.xdata[0x05] = 0x5A;  // paged
    Put(target.sfr, 0x8A, {0x34, 0x00, 0x12});
    target.sfr[0xD0] = 0x10;                           // PSW: bank 2
    target.iram[0x17] = 42;                            // r7 of bank 2
    Put(target.iram, 0x12, {0xA0, 0x86, 0x01, 0x00});  // r2-r5 of bank 2
    target.iram[0x07] = 99;                            // r7 of bank 0
    Put(target.iram, 0x02, {1, 2, 3, 4});              // r2-r5 of bank 0
}

inline tool::DebugInfo FakeInfo() {
    std::string error;
    std::optional<tool::DebugInfo> info = tool::DebugInfo::ReadCdbText(kFakeCdb, &error);
    EXPECT_TRUE(info) << error;
    return info ? std::move(*info) : tool::DebugInfo();
}

// The fake program stopped, evaluating in the frame of a function ("" for
// none).
struct FakeProgram {
    tool::DebugInfo info = FakeInfo();
    FakeTarget target;

    FakeProgram() { FillFakeMemory(target); }

    EvaluationContext In(const std::string& function, bool registersLive = true) {
        return EvaluationContext{info, target, function.empty() ? nullptr : info.FindFunction(function), registersLive};
    }
    Evaluation Evaluate(const std::string& text, const std::string& function = "", bool registersLive = true) {
        return debug::Evaluate(text, In(function, registersLive));
    }
    // The value's text, or the error prefixed "error: ".
    std::string Show(const std::string& text, const std::string& function = "") {
        const Evaluation result = Evaluate(text, function);
        return result.value ? FormatValue(*result.value, info) : "error: " + result.error;
    }
};

}  // namespace zelkar::debug::testing
