// Expressions over programs/watch.c, compiled by sdcc and run in the 8051
// core up to a marked line: the expected values are what the C program
// computed, so addresses, spaces, byte orders, register order and banks,
// pointer tags and struct layouts are sdcc's, not this code's beliefs.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "debugmodel/expression.h"
#include "debugmodel/value_children.h"
#include "sim8051/core8051.h"
#include "sim8051/intel_hex.h"
#include "tests/native/debuginfo/program_files.h"

namespace zelkar::debug {
namespace {

using sim8051::Core8051;

// The core's memories as a stopped target sees them. Pdata is the first
// page of xdata, where sdcc's small model puts it.
class CoreTarget : public TargetView {
public:
    explicit CoreTarget(const Core8051& core) : core_(core) {}

    bool Read(tool::Space space, std::uint32_t address, std::uint8_t* out, std::size_t count) override {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t at = address + std::uint32_t(i);
            switch (space) {
                case tool::Space::Code:
                    if (at > 0xFFFF) return false;
                    out[i] = core_.ReadCode(std::uint16_t(at));
                    break;
                case tool::Space::Xdata:
                case tool::Space::Pdata:
                    if (at > (space == tool::Space::Pdata ? 0xFFu : 0xFFFFu)) return false;
                    out[i] = core_.Xdata()[at];
                    break;
                case tool::Space::Data:
                case tool::Space::Idata:
                    if (at > (space == tool::Space::Data ? 0x7Fu : 0xFFu)) return false;
                    out[i] = core_.Iram()[at];
                    break;
                case tool::Space::Sfr:
                    if (at < 0x80 || at > 0xFF) return false;
                    out[i] = core_.ReadDirect(std::uint8_t(at));
                    break;
                default: return false;
            }
        }
        return true;
    }
    std::uint16_t Pc() override { return core_.Pc(); }

private:
    const Core8051& core_;
};

struct StoppedProgram {
    tool::DebugInfo info = tool::testing::LoadProgram("watch");
    std::unique_ptr<Core8051> core = std::make_unique<Core8051>();
    CoreTarget target{*core};

    // Runs from reset to the line marked with tag.
    explicit StoppedProgram(const std::string& tag) {
        const sim8051::HexLoadResult loaded =
            sim8051::LoadIntelHexFile(tool::testing::ProgramFile("watch", ".ihx"), core->Code());
        EXPECT_TRUE(loaded.ok) << loaded.error;
        const std::optional<std::uint32_t> stop =
            info.AddressOfLine("watch.c", tool::testing::MarkTagged("watch", tag).line);
        EXPECT_TRUE(stop);
        sim8051::BreakpointSet breakpoints;
        breakpoints.Add(std::uint16_t(stop.value_or(0)));
        EXPECT_EQ(core->Run(1000000, &breakpoints).reason, sim8051::StopReason::kBreakpoint);
    }

    // The frame of the function the core stopped in, the innermost one.
    EvaluationContext Here() { return EvaluationContext{info, target, info.FunctionAt(core->Pc()), true}; }

    std::string Show(const std::string& expression) {
        const Evaluation result = Evaluate(expression, Here());
        return result.value ? FormatValue(*result.value, info) : "error: " + result.error;
    }
};

struct Expected {
    const char* expression;
    const char* text;
};

TEST(ProgramExpression, StopsInTheFunctionItWasAskedTo) {
    StoppedProgram stopped("stop");
    ASSERT_TRUE(stopped.info.FunctionAt(stopped.core->Pc()));
    EXPECT_EQ(stopped.info.FunctionAt(stopped.core->Pc())->name, "scale");
}

TEST(ProgramExpression, ShowsWhatTheProgramComputed) {
    StoppedProgram stopped("stop");
    const Expected cases[] = {
        // a struct with an array and bit-fields, in data and copied to xdata
        {"current",
         "{level = -300, tag = 107 'k', total = 100000, history = {7, 8, 9}, mode = 5, count = 17, "
         "offset = -3}"},
        {"saved.level", "12"},
        {"saved.total - current.total", "0"},
        {"saved.history[2]", "9"},
        {"saved.offset", "-3"},
        {"current.count + current.mode", "22"},
        // arrays in xdata and code, idata above 0x7F (where the SFR P2 is)
        {"readings", "{10, -20, 30, -40, 50}"},
        {"readings[3] * 2", "-80"},
        {"primes[2]", "5"},
        {"upper", "{17, 33 '!'}"},
        {"paged", "90 'Z'"},
        // a union: its bytes low first
        {"split.whole", "4660"},
        {"split.half[0]", "52 '4'"},
        {"split.half[1]", "18"},
        // a list in xdata through typed pointers
        {"chain[0].next->id", "2"},
        {"head->next->next->id", "3"},
        {"chain[2].next == 0", "1"},
        {"head->next == &chain[1]", "1"},
        // generic pointers: their tags say the space
        {"*to_code", "3"},
        {"to_code[1]", "5"},
        {"*to_upper", "33 '!'"},
        {"*to_reading", "30"},
        {"to_reading[1]", "-40"},
        {"to_current->total", "100000"},
        {"to_current->history[1]", "8"},
        {"to_current->count", "17"},
        {"*to_paged", "90 'Z'"},
        {"to_reading == &readings[2]", "1"},
        {"to_current == &current", "1"},
        {"to_code == (char *)&primes[1]", "1"},
        {"ratio", "-2.5"},
        {"ratio * 2", "-5"},
        // bits: a placed __bit and an sbit; an sfr16
        {"armed", "1"},
        {"LED", "0"},
        {"TIMER0", "4660"},
        // scale(1000, 4): start in r4-r7, extra = weight(4) in r3
        {"start", "1000"},
        {"extra", "5"},
        {"steps", "4"},
        {"start + extra", "1005"},
        // a relocatable __bit: sdcc's .rst listing gives the address its .cdb leaves out
        {"ready", "1"},
    };
    for (const Expected& c : cases) EXPECT_EQ(stopped.Show(c.expression), c.text) << c.expression;
}

TEST(ProgramExpression, SaysWhereSdccPutEachValue) {
    StoppedProgram stopped("stop");
    const auto where = [&](const std::string& expression) {
        const Evaluation result = Evaluate(expression, stopped.Here());
        EXPECT_TRUE(result.value) << expression << ": " << result.error;
        return result.value ? DescribeLocation(result.value->location) : "";
    };
    EXPECT_EQ(where("start"), "registers r4 r5 r6 r7 (bank 0)");
    EXPECT_EQ(where("*to_upper"), "idata 0xA1");
    EXPECT_EQ(where("armed"), "bit 0x07 (data 0x20.7)");
    EXPECT_EQ(where("LED"), "bit 0x92 (sfr 0x90.2)");
    EXPECT_EQ(where("TIMER0"), "sfr 0x8C8A");
    // count: bits 3-7 of the byte at offset 10, as sdcc laid the struct out
    const tool::Symbol* current = stopped.info.FindVariable("current", nullptr);
    ASSERT_TRUE(current && current->address);
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", *current->address + 10);
    EXPECT_EQ(where("current.count"), std::string("bits 3-7 of data ") + byte);
}

// A caller's register locals are not in the registers any more, and
// without the walk's saved copies they are not known.
TEST(ProgramExpression, KeepsRegisterLocalsToTheInnermostFrame) {
    StoppedProgram stopped("stop");
    const Evaluation outer =
        Evaluate("i", EvaluationContext{stopped.info, stopped.target, stopped.info.FindFunction("main"), false});
    EXPECT_FALSE(outer.value);
    EXPECT_EQ(outer.error, "\"i\" is in registers r7, not known here: nothing saved r7 around the call");
}

// tick() runs in register bank 2: its register local is read from there.
TEST(ProgramExpression, ReadsRegistersOfTheBankInUse) {
    StoppedProgram stopped("bank");
    EXPECT_EQ(stopped.info.FunctionAt(stopped.core->Pc())->name, "tick");
    EXPECT_EQ(stopped.core->Bank(), 2u);
    EXPECT_EQ(stopped.Show("seen"), "41 ')'");  // weight(ticks), ticks = 40
    EXPECT_EQ(stopped.Show("ticks"), "40 '('");
    EXPECT_EQ(stopped.Show("twice"),
              "error: \"twice\" has no location: sdcc gave it no register or memory of its own (the code holds it only "
              "in passing)");
    const Evaluation seen = Evaluate("seen", stopped.Here());
    ASSERT_TRUE(seen.value) << seen.error;
    EXPECT_EQ(DescribeLocation(seen.value->location), "registers r7 (bank 2)");
}

TEST(ProgramExpression, ExpandsIntoWhatTheProgramHolds) {
    StoppedProgram stopped("stop");
    const Evaluation head = Evaluate("head", stopped.Here());
    ASSERT_TRUE(head.value) << head.error;
    std::vector<Child> level = Children(*head.value, "head", stopped.Here());
    ASSERT_EQ(level.size(), 1u);
    ASSERT_TRUE(level[0].value.value) << level[0].value.error;
    level = Children(*level[0].value.value, level[0].expression, stopped.Here());
    ASSERT_EQ(level.size(), 2u);
    EXPECT_EQ(level[0].expression, "(*head).id");
    EXPECT_EQ(FormatValue(*level[0].value.value, stopped.info), "1");
    EXPECT_EQ(stopped.Show(level[1].expression + "->id"), "2");
}

}  // namespace
}  // namespace zelkar::debug
