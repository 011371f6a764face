// The call stack walk on sdcc programs run in the simulated core: at every
// instruction for a stretch, and at every C line, the walk must match the
// core's own record of calls and interrupt entries, and an outer frame's
// line must be the one that calls the frame inside it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "debugmodel/call_stack.h"
#include "sim8051/breakpoints.h"
#include "sim8051/core8051.h"
#include "sim8051/intel_hex.h"
#include "tests/native/debugmodel/core_target.h"

namespace zelkar::debug {
namespace {

struct ProgramCase {
    const char* name;            // programs/NAME/NAME.ihx
    const char* source;          // in the sources folder
    std::uint64_t instructions;  // stepped one at a time
};

void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.name; }

struct LoadedProgram {
    std::unique_ptr<sim8051::Core8051> core = std::make_unique<sim8051::Core8051>();
    tool::DebugInfo info;
    std::vector<std::string> source;  // lines, the first at index 1
    std::uint8_t stackStart = 0;      // the linker's __start__stack
};

void Load(const ProgramCase& c, LoadedProgram& program) {
    const std::string stem = std::string(ZELKAR_DEBUGMODEL_PROGRAMS) + "/" + c.name + "/" + c.name;
    const sim8051::HexLoadResult hex = sim8051::LoadIntelHexFile(stem + ".ihx", program.core->Code());
    ASSERT_TRUE(hex.ok) << hex.error;
    std::string error;
    std::optional<tool::DebugInfo> info = tool::DebugInfo::ReadCdb(stem + ".cdb", &error);
    ASSERT_TRUE(info) << error;
    program.info = std::move(*info);
    std::ifstream map(stem + ".map");
    for (std::string line; std::getline(map, line);) {
        std::istringstream words(line);
        std::string address, name;
        if (words >> address >> name && name == "__start__stack") {
            program.stackStart = std::uint8_t(std::stoul(address, nullptr, 16));
        }
    }
    ASSERT_NE(program.stackStart, 0) << "no __start__stack in " << stem << ".map";
    std::ifstream text(std::string(ZELKAR_DEBUGMODEL_PROGRAM_SOURCES) + "/" + c.source);
    program.source.emplace_back();
    for (std::string line; std::getline(text, line);) program.source.push_back(line);
    ASSERT_GT(program.source.size(), 10u);
    program.core->RecordCalls(true);
}

// A frame as the core's record of calls has it.
struct TrueFrame {
    std::uint16_t pc;
    bool calling;  // made the call the frame inside it runs in
    std::uint8_t base;
    bool enteredByInterrupt;
};

// A call within a function, not to its start, that has not yet gone on
// into another function is no frame of its own: sdcc's call through a
// pointer, LCALL to a PUSH, PUSH, RET of its own, is part of the function.
bool WithinOneFunction(const sim8051::CallRecord& call, std::uint16_t framePc, const tool::DebugInfo& info) {
    const tool::Function* caller = info.FunctionAt(call.returnAddress - 1u);
    return !call.interrupt && caller && call.target != *caller->start && info.FunctionAt(call.target) == caller &&
           info.FunctionAt(framePc) == caller;
}

std::vector<TrueFrame> TrueStack(const sim8051::Core8051& core, std::uint8_t stackStart, const tool::DebugInfo& info) {
    std::vector<TrueFrame> frames;
    TrueFrame frame{core.Pc(), false, 0, false};
    const std::vector<sim8051::CallRecord>& records = core.CallRecords();
    for (std::size_t i = records.size(); i-- > 0;) {
        if (WithinOneFunction(records[i], frame.pc, info)) continue;
        frame.base = std::uint8_t(records[i].sp - 1);
        frame.enteredByInterrupt = records[i].interrupt;
        frames.push_back(frame);
        frame = TrueFrame{records[i].returnAddress, !records[i].interrupt, 0, false};
    }
    frame.base = stackStart;  // main, entered by a jump
    frames.push_back(frame);
    return frames;
}

std::string Hex(unsigned value) {
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

// "" when the walk matches the record: frame for frame up to main, or up to
// the first frame in code without symbols where the walk must stop.
std::string Mismatch(const CallStack& walk, const std::vector<TrueFrame>& truth, const tool::DebugInfo& info) {
    const tool::Function* main = info.FindFunction("main");
    for (std::size_t k = 0; k < truth.size(); ++k) {
        const TrueFrame& t = truth[k];
        const std::string where = "frame " + std::to_string(k) + " at " + Hex(t.pc) + ": ";
        if (k >= walk.frames.size()) return where + "the walk ended before it: " + WalkEndText(walk.end);
        const StackFrame& w = walk.frames[k];
        const std::uint32_t at = t.calling ? t.pc - 1u : t.pc;
        const tool::Function* function = info.FunctionAt(at);
        const tool::Function* library = function ? nullptr : info.LibraryFunctionAt(at);
        if (library) function = library;
        if (w.pc != t.pc) return where + "the walk has pc " + Hex(w.pc);
        if (w.function != function) return where + "the walk has another function";
        if (w.library != (library != nullptr)) return where + "library " + std::to_string(w.library);
        const bool last = k + 1 == walk.frames.size();
        if (!function) {
            if (!last || walk.end != WalkEnd::kUnknownCode) return where + "no symbols: the walk must stop here";
            return "";
        }
        // The startup code, entered by a jump from the reset: the walk ends there.
        if (library && k + 1 == truth.size()) {
            if (!last || walk.end == WalkEnd::kMain) return where + "the startup code must end the walk";
            return "";
        }
        if (w.interrupt != t.enteredByInterrupt) return where + "interrupt " + std::to_string(w.interrupt);
        if (w.base != t.base) {
            return where + "base " + (w.base ? Hex(*w.base) : std::string("none (") + WalkEndText(walk.end) + ")") +
                   ", not " + Hex(t.base);
        }
        if (w.line != info.LineAt(at)) return where + "the walk has another line";
        if (function == main) {
            if (!last || walk.end != WalkEnd::kMain) return where + "main must end the walk";
            return "";
        }
        if (last) return where + function->name + " ends the walk: " + WalkEndText(walk.end);
    }
    return "the record ends without main";
}

// What the stops showed, so a test knows the programs reached the cases.
struct Seen {
    std::set<std::string> functions;
    std::set<std::string> library;  // frames in code the .map names
    std::size_t deepest = 0;
    std::size_t mostRecursion = 0;          // frames of one function in a walk
    std::size_t callsUnderAnInterrupt = 0;  // most frames that called below an interrupt frame
    std::size_t interruptsInOneWalk = 0;
    std::size_t unknownCodeStops = 0;
    std::size_t mainBelowAnInterruptInTheLibrary = 0;  // walks from a handler through library code to main

    void Add(const CallStack& walk) {
        if (walk.end == WalkEnd::kMain && walk.frames.size() > 2 && walk.frames[0].interrupt &&
            walk.frames[1].library) {
            ++mainBelowAnInterruptInTheLibrary;
        }
        deepest = std::max(deepest, walk.frames.size());
        std::map<const tool::Function*, std::size_t> count;
        std::size_t interrupts = 0;
        for (std::size_t k = 0; k < walk.frames.size(); ++k) {
            const StackFrame& frame = walk.frames[k];
            if (!frame.function) continue;
            if (frame.library) {
                library.insert(FrameName(frame));
                continue;
            }
            functions.insert(frame.function->name);
            mostRecursion = std::max(mostRecursion, ++count[frame.function]);
            if (frame.interrupt) {
                ++interrupts;
                callsUnderAnInterrupt = std::max(callsUnderAnInterrupt, walk.frames.size() - k - 1);
            }
        }
        interruptsInOneWalk = std::max(interruptsInOneWalk, interrupts);
        if (walk.end == WalkEnd::kUnknownCode) ++unknownCodeStops;
    }
};

class ProgramCallStack : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramCallStack, MatchesTheCoresRecordAtEveryInstruction) {
    LoadedProgram program;
    ASSERT_NO_FATAL_FAILURE(Load(GetParam(), program));
    testing::CoreTarget target(*program.core);
    Seen seen;
    for (std::uint64_t step = 0; step < GetParam().instructions; ++step) {
        program.core->Step();
        const CallStack walk = WalkCallStack(target, program.info);
        const std::string mismatch =
            Mismatch(walk, TrueStack(*program.core, program.stackStart, program.info), program.info);
        ASSERT_EQ(mismatch, "") << "after " << step + 1 << " instructions";
        seen.Add(walk);
    }
    if (std::string(GetParam().name) == "frames") {
        // printf and its formatter in sdcc's library, named by the .map,
        // calling back into putchar, with the timer's handler inside them.
        for (const char* name : {"main", "putchar", "level1", "level2", "timer0_isr"}) {
            EXPECT_EQ(seen.functions.count(name), 1u) << name;
        }
        for (const char* name : {"printf", "_print_format"}) EXPECT_EQ(seen.library.count(name), 1u) << name;
        EXPECT_GT(seen.mainBelowAnInterruptInTheLibrary, 0u);
        return;
    }
    // The stretch reached every case the program was written for.
    const bool priorities = std::string(GetParam().name) == "priority_nesting";
    const std::set<std::string> all =
        priorities
            ? std::set<std::string>{"main", "outer", "middle", "deepest", "count_high", "timer0_isr", "timer1_isr"}
            : std::set<std::string>{"main",    "leaf",    "twice",    "by_pointer", "by_table",  "by_wide_table",
                                    "guarded", "recurse", "multiply", "tally",      "timer0_isr"};
    EXPECT_EQ(seen.functions, all);
    EXPECT_GE(seen.deepest, priorities ? 9u : 8u);
    EXPECT_GE(seen.callsUnderAnInterrupt, 3u) << "an interrupt inside nested calls";
    EXPECT_GT(seen.unknownCodeStops, 0u) << "stops in the vectors and library code";
    if (priorities) {
        EXPECT_EQ(seen.interruptsInOneWalk, 2u) << "the high-priority handler inside the low one";
    } else {
        EXPECT_GE(seen.mostRecursion, 4u) << "recurse(3) down to recurse(0)";
    }
}

TEST_P(ProgramCallStack, OuterFramesShowTheLineOfTheirCall) {
    LoadedProgram program;
    ASSERT_NO_FATAL_FAILURE(Load(GetParam(), program));
    testing::CoreTarget target(*program.core);
    sim8051::BreakpointSet everyLine;
    for (const tool::SourceLine& line : program.info.Lines()) everyLine.Add(std::uint16_t(line.address));
    std::size_t callsChecked = 0;
    for (int stop = 0; stop < 3000; ++stop) {
        ASSERT_EQ(program.core->Run(1'000'000, &everyLine).reason, sim8051::StopReason::kBreakpoint);
        const CallStack walk = WalkCallStack(target, program.info);
        const std::string mismatch =
            Mismatch(walk, TrueStack(*program.core, program.stackStart, program.info), program.info);
        ASSERT_EQ(mismatch, "") << "at stop " << stop;
        for (std::size_t k = 1; k < walk.frames.size(); ++k) {
            const StackFrame& called = walk.frames[k - 1];
            const StackFrame& caller = walk.frames[k];
            // The library's routines the compiler calls (_mulint) have no name in the source.
            if (called.interrupt || !called.function || called.library || !caller.line) continue;
            ASSERT_LT(caller.line->line, program.source.size());
            const std::string& text = program.source[caller.line->line];
            EXPECT_NE(text.find(called.function->name), std::string::npos)
                << caller.function->name << " calls " << called.function->name << " from line " << caller.line->line
                << ": " << text;
            ++callsChecked;
        }
    }
    // frames spends its time in the library, whose calls have no line.
    EXPECT_GT(callsChecked, std::string(GetParam().name) == "frames" ? 100u : 1000u);
}

INSTANTIATE_TEST_SUITE_P(Sdcc, ProgramCallStack,
                         ::testing::Values(ProgramCase{"call_chain", "call_chain.c", 40'000},
                                           ProgramCase{"call_chain_stack_auto", "call_chain.c", 40'000},
                                           ProgramCase{"call_chain_acall", "call_chain.c", 40'000},
                                           ProgramCase{"priority_nesting", "priority_nesting.c", 40'000},
                                           ProgramCase{"frames", "../../hosttool/programs/frames.c", 20'000}),
                         [](const ::testing::TestParamInfo<ProgramCase>& param) { return param.param.name; });

}  // namespace
}  // namespace zelkar::debug
