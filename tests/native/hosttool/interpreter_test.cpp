// The tool's commands in-process, through the driver library's exports, on
// a simulated probe whose 8051 core runs sdcc-built programs.
#include <gtest/gtest.h>
#include <zelkar/zelkar_native.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

#include "ideside/library_calls.h"
#include "hosttool/commands/command_interpreter.h"
#include "hosttool/terminal/driver_news.h"
#include "simprobe/core8051_target.h"
#include "simprobe/simulated_hid_bus.h"

namespace zelkar::tool {
namespace {

const std::string kPrograms = ZELKAR_TOOL_PROGRAMS;
const std::string kSources = ZELKAR_TOOL_PROGRAM_SOURCES;
using Outcome = CommandInterpreter::Outcome;

// "@n2" on a line of the source: the line two "next"s reach.
std::map<std::string, unsigned> Markers(const std::string& source) {
    std::map<std::string, unsigned> markers;
    std::ifstream in(source);
    std::string text;
    static const std::regex marker("@([ns][0-9]+)");
    for (unsigned line = 1; std::getline(in, text); ++line) {
        for (std::sregex_iterator it(text.begin(), text.end(), marker), end; it != end; ++it) {
            markers[(*it)[1]] = line;
        }
    }
    return markers;
}

class ToolSession : public ::testing::Test {
protected:
    void Attach(const std::string& program, const std::string& options = "-S1 -B115200 -O1792") {
        sim::ProbeSettings settings;
        settings.pace = sim::Pace::Fastest;
        probe = bus.AddProbe(settings, std::make_unique<sim::Core8051Target>());
        port = bus.Port();
        zelkar_set_hid_port(&port);
        calls.SetPollInterval(10);  // as zelkar polls the simulated probe
        session = std::make_unique<DebugSession>(calls, ShowDriverNews(console, progress));
        ASSERT_TRUE(session->Start(options));
        SerialLink serial{[this] { return probe->TakeSerialOutput(); },
                          [this](std::string_view bytes) { probe->FeedSerialInput(bytes); }};
        InterpreterSettings settings2;
        settings2.goTimeoutMs = 5000;
        interpreter = std::make_unique<CommandInterpreter>(*session, console, progress, settings2, serial);
        ASSERT_EQ(Run("flash " + kPrograms + "/" + program + ".ihx"), Outcome::Done) << err << out;
        ASSERT_EQ(Run("reset"), Outcome::Done) << err;
    }
    void TearDown() override {
        interpreter.reset();
        session.reset();
        zelkar_set_hid_port(nullptr);
    }
    Outcome Run(const std::string& command) {
        out.clear();
        err.clear();
        return interpreter->Execute(command);
    }
    // The C line "where" reports, 0 when none.
    unsigned WhereLine() {
        Run("where");
        std::smatch match;
        static const std::regex at(" at [^ :]+:([0-9]+)");
        return std::regex_search(out, match, at) ? static_cast<unsigned>(std::stoul(match[1])) : 0;
    }

    std::string out, err;
    Console console{[this](std::string_view text) { out += text; }, [this](std::string_view text) { err += text; },
                    false};
    ProgressBar progress{console, false};
    sim::SimulatedHidBus bus;
    std::shared_ptr<sim::SimulatedProbe> probe;
    ZelkarHidPort port{};
    ide::LibraryCalls calls;
    std::unique_ptr<DebugSession> session;
    std::unique_ptr<CommandInterpreter> interpreter;
};

TEST_F(ToolSession, FlashPrintsTheDriversTextsAndProgress) {
    Attach("nested_calls");
    ASSERT_EQ(Run("flash " + kPrograms + "/nested_calls.ihx"), Outcome::Done) << err;
    for (const char* expected :
         {"Flash Erase Done.\n", "Loading... [##############################] 100%\n", "Flash Write Done: ", "CRC:0x",
          "Verifying... [##############################] 100%\n", "Flash Verify Done: ", "Flashed "}) {
        EXPECT_NE(out.find(expected), std::string::npos) << expected << " in\n" << out;
    }
    EXPECT_LT(out.find("Loading..."), out.find("Flash Write Done")) << "the bar ends before the driver's text";
}

// The download's choices are the option string's three download bits; the
// other options and bits stay, and the token is replaced, not added to.
TEST_F(ToolSession, FlashChoicesChangeOnlyTheDownloadBits) {
    Attach("nested_calls", "-S3 -B9600 -O1793");
    const std::string image = kPrograms + "/nested_calls.ihx";
    ASSERT_EQ(Run("flash " + image + " no-verify"), Outcome::Done) << err;
    EXPECT_EQ(out.find("Verifying"), std::string::npos) << out;
    EXPECT_NE(out.find("Flash Write Done: "), std::string::npos) << out;
    EXPECT_EQ(session->OptionString(), "-S3 -B9600 -O769");
    ASSERT_EQ(Run("flash " + image + " no-erase no-program no-verify"), Outcome::Failed);
    EXPECT_NE(out.find("Nothing to do."), std::string::npos) << "the driver's own refusal: " << out;
    EXPECT_EQ(session->OptionString(), "-S3 -B9600 -O1");
    ASSERT_EQ(Run("flash " + image), Outcome::Done) << err;
    EXPECT_EQ(session->OptionString(), "-S3 -B9600 -O1793");
}

struct LineStepCase {
    const char* program;
    const char* command;
    char marker;
};

void PrintTo(const LineStepCase& c, std::ostream* os) { *os << c.program << " " << c.command; }

class SourceSteps : public ToolSession, public ::testing::WithParamInterface<LineStepCase> {};

// From a breakpoint on main, every "next" or "step" lands on the line the
// source marks for it.
TEST_P(SourceSteps, ReachTheMarkedLines) {
    const LineStepCase& c = GetParam();
    Attach(c.program);
    const auto markers = Markers(kSources + "/" + c.program + ".c");
    ASSERT_EQ(Run("break main"), Outcome::Done) << err;
    ASSERT_EQ(Run("go"), Outcome::Done) << err;
    ASSERT_NE(out.find("Breakpoint 1, "), std::string::npos) << out;
    EXPECT_EQ(WhereLine(), markers.at(std::string(1, c.marker) + "0")) << out;
    for (unsigned k = 1; markers.count(c.marker + std::to_string(k)) != 0; ++k) {
        ASSERT_EQ(Run(c.command), Outcome::Done) << err;
        EXPECT_EQ(WhereLine(), markers.at(c.marker + std::to_string(k))) << c.command << " #" << k << "\n" << out;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, SourceSteps,
                         ::testing::Values(LineStepCase{"nested_calls", "next", 'n'},
                                           LineStepCase{"nested_calls", "step", 's'},
                                           LineStepCase{"local_loop", "next", 'n'},
                                           LineStepCase{"timer_steps", "next", 'n'},
                                           LineStepCase{"timer_steps", "step", 's'}),
                         [](const auto& test) { return std::string(test.param.program) + "_" + test.param.command; });

// A function's breakpoint stands after its prologue, on the body's first
// line, as gdb places it: level2's header line holds the code that moves
// its argument out of DPL and DPH; level1's and main's have none.
TEST_F(ToolSession, FunctionBreakpointsStopAtTheFirstLineOfTheBody) {
    Attach("timer_steps");
    const struct {
        const char* function;
        unsigned line;
    } cases[] = {{"level2", 22}, {"level1", 28}, {"main", 34}, {"timer0_isr", 17}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        ASSERT_EQ(Run("reset"), Outcome::Done) << err;
        ASSERT_EQ(Run(std::string("break ") + c.function), Outcome::Done) << err;
        EXPECT_NE(out.find(std::string(" in ") + c.function + " () at timer_steps.c:" + std::to_string(c.line)),
                  std::string::npos)
            << out;
        const int number = session->Breakpoints().back().number;
        ASSERT_EQ(Run("go"), Outcome::Done) << err;
        EXPECT_NE(out.find("Breakpoint " + std::to_string(number) + ", "), std::string::npos) << out;
        EXPECT_EQ(WhereLine(), c.line) << out;
        ASSERT_EQ(Run("delete " + std::to_string(number)), Outcome::Done) << err;
    }
}

// An interrupt taken during a line step is run to its return; a breakpoint
// inside the handler still stops there.
TEST_F(ToolSession, ABreakpointInAnInterruptHandlerStopsALineStep) {
    Attach("timer_steps");
    ASSERT_EQ(Run("break timer_steps.c:40"), Outcome::Done) << err;
    ASSERT_EQ(Run("go"), Outcome::Done) << err;
    ASSERT_EQ(Run("break timer_steps.c:17"), Outcome::Done) << err;
    ASSERT_EQ(Run("next"), Outcome::Done) << err;
    EXPECT_NE(out.find("Breakpoint 2, 0x0075 in timer0_isr () at timer_steps.c:17"), std::string::npos) << out;
}

// A line no path leaves is told at once, without running it: the line's
// own variable is as it was. A loop with a way out is stepped over (the
// marked steps above, over `while (ticks < 3);`).
TEST_F(ToolSession, NextOnALineThatLoopsForEverSaysSoAtOnce) {
    Attach("timer_steps");
    const struct {
        const char* program;
        const char* line;
        const char* watched;
    } cases[] = {
        {"timer_steps", "timer_steps.c:41", "origin.y"},  // for (;;) origin.y++;
        {"nested_calls", "nested_calls.c:30", "P1"},      // for (;;) P1++; over two lines
        {"local_loop", "local_loop.c:24", "big"},         // for (;;) P1 = n;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(Run("flash " + kPrograms + "/" + c.program + ".ihx"), Outcome::Done) << err;
        ASSERT_EQ(Run("reset"), Outcome::Done) << err;
        ASSERT_EQ(Run(std::string("break ") + c.line), Outcome::Done) << err;
        const int number = session->Breakpoints().back().number;
        ASSERT_EQ(Run("go"), Outcome::Done) << err;
        const std::string where = out.substr(out.find(", ") + 2, out.find('\n') - out.find(", ") - 2);
        ASSERT_EQ(Run(std::string("print ") + c.watched), Outcome::Done) << err;
        const std::string before = out;
        for (const char* command : {"next", "step"}) {
            EXPECT_EQ(Run(command), Outcome::Failed) << out;
            EXPECT_NE(err.find(std::string(command) + ": "), std::string::npos) << err;
            EXPECT_NE(
                err.find(" loops for ever: no path of its code leaves the line (go runs on); stopped at " + where),
                std::string::npos)
                << err;
        }
        ASSERT_EQ(Run(std::string("print ") + c.watched), Outcome::Done) << err;
        EXPECT_EQ(out, before) << "the loop did not run";
        ASSERT_EQ(Run("delete " + std::to_string(number)), Outcome::Done) << err;
    }
}

// A stop in code outside every function: a line record there (a global's
// initial value, set before main) gives its line; code with none is named
// by the map's nearest label.
TEST_F(ToolSession, StopsOutsideFunctionsShowTheLineOrTheNearestLabel) {
    Attach("timer_steps");
    ASSERT_EQ(Run("break timer_steps.c:10"), Outcome::Done) << err;
    EXPECT_NE(out.find("Breakpoint 1 at 0x006A in GSINIT at timer_steps.c:12"), std::string::npos) << out;
    ASSERT_EQ(Run("go"), Outcome::Done) << err;
    EXPECT_EQ(out,
              "Breakpoint 1, 0x006A in GSINIT at timer_steps.c:12\n"
              "12\t__data struct point origin = {3, 7};\n");
    ASSERT_EQ(Run("stepi 2"), Outcome::Done) << err;
    EXPECT_EQ(out, "0x0070 in GSFINAL\n");
    ASSERT_EQ(Run("stepi"), Outcome::Done) << err;
    EXPECT_EQ(out, "0x000E in __sdcc_program_startup\n");
    ASSERT_EQ(Run("reset"), Outcome::Done) << err;
    EXPECT_EQ(out, "Target reset; PC 0x0000 in HOME\n");
    ASSERT_EQ(Run("stepi"), Outcome::Done) << err;
    EXPECT_EQ(out, "0x0011 in __sdcc_gsinit_startup\n");
    ASSERT_EQ(Run("stepi"), Outcome::Done) << err;
    EXPECT_EQ(out.rfind("0x0014 in GSINIT2", 0), 0u) << out;
}

// Each step shows where it ended; the function and file as well when they
// are not the ones it began in, as gdb shows them.
TEST_F(ToolSession, AStepIntoOrOutOfAFunctionNamesItAndItsFile) {
    Attach("timer_steps");
    ASSERT_EQ(Run("break level1"), Outcome::Done) << err;
    ASSERT_EQ(Run("go"), Outcome::Done) << err;
    const struct {
        const char* command;
        const char* shown;
    } steps[] = {
        {"step", "level2 () at timer_steps.c:22\n22\t    int r = a + a + a;               //@s7\n"},
        {"next", "24\t}                                    //@s8 (the return has no code of its own)\n"},
        {"next", "level1 () at timer_steps.c:29\n29\t    return r + 1;                    //@s9\n"},
        {"next", "30\t}                                    //@s10\n"},
        {"next", "main () at timer_steps.c:40\n40\t    while (ticks < 3);               //@n6 @s11\n"},
    };
    for (const auto& step : steps) {
        ASSERT_EQ(Run(step.command), Outcome::Done) << err;
        EXPECT_EQ(out, step.shown);
    }
}

// With all five hardware breakpoints in use a go-until has no slot: next
// runs the call by single steps instead, and finish too.
TEST_F(ToolSession, NextAndFinishWorkWithAllFiveBreakpointsInUse) {
    Attach("nested_calls");
    for (const char* location : {"main", "nested_calls.c:28", "nested_calls.c:30", "nested_calls.c:20", "sum"}) {
        ASSERT_EQ(Run(std::string("break ") + location), Outcome::Done) << err;
    }
    ASSERT_EQ(Run("go"), Outcome::Done) << err;
    ASSERT_EQ(WhereLine(), 25u) << out;
    ASSERT_EQ(Run("next"), Outcome::Done) << err;
    ASSERT_EQ(Run("next"), Outcome::Done) << err;  // over twice(5)
    EXPECT_EQ(WhereLine(), 27u) << out;
    ASSERT_EQ(Run("step"), Outcome::Done) << err;  // into sum, where a breakpoint is
    ASSERT_EQ(Run("bt"), Outcome::Done) << err;
    EXPECT_NE(out.find("#0  0x"), std::string::npos) << out;
    EXPECT_NE(out.find(" in sum () "), std::string::npos) << out;
    ASSERT_EQ(Run("delete 4"), Outcome::Done) << err;  // sum's return line: finish must not stop there
    ASSERT_EQ(Run("enable 4"), Outcome::Failed);
    ASSERT_EQ(Run("break nested_calls.c:24"), Outcome::Done) << err;  // five again
    ASSERT_EQ(Run("finish"), Outcome::Done) << err;
    EXPECT_NE(out.find("in main () at nested_calls.c:28"), std::string::npos) << "the line after the call: " << out;
}

// Stopped two calls deep (main -> sum -> twice): the stack, a frame's
// locals, finish back to the caller's next line, and an expression shown
// at every stop.
TEST_F(ToolSession, TheCallStackAndExpressionsAtTheStop) {
    Attach("nested_calls");
    ASSERT_EQ(Run("break twice"), Outcome::Done) << err;
    ASSERT_EQ(Run("go"), Outcome::Done) << err;  // twice(5) from main
    ASSERT_EQ(Run("go"), Outcome::Done) << err;  // twice(table[0]) from sum
    ASSERT_EQ(Run("bt"), Outcome::Done) << err;
    const std::regex frames(
        "#0  0x[0-9A-F]{4} in twice \\(x=[0-9]+\\) at nested_calls.c:[0-9]+\n"
        "#1  0x[0-9A-F]{4} in sum \\(\\) at nested_calls.c:19\n"
        "#2  0x[0-9A-F]{4} in main \\(\\) at nested_calls.c:27\n");
    EXPECT_TRUE(std::regex_match(out, frames)) << out;

    ASSERT_EQ(Run("up"), Outcome::Done) << err;
    EXPECT_NE(out.find("#1  "), std::string::npos) << out;
    ASSERT_EQ(Run("down 2"), Outcome::Failed);
    EXPECT_NE(err.find("already at the innermost frame"), std::string::npos) << err;
    ASSERT_EQ(Run("frame 9"), Outcome::Failed);
    EXPECT_NE(err.find("no frame 9"), std::string::npos) << err;

    ASSERT_EQ(Run("display table[0] * 2"), Outcome::Done) << err;
    EXPECT_NE(out.find("1: table[0] * 2 = 6    (int)"), std::string::npos) << out;
    ASSERT_EQ(Run("print table"), Outcome::Done) << err;
    EXPECT_NE(out.find("table = {3, 1, 4, 1}    (unsigned char [4], xdata 0x"), std::string::npos) << out;
    ASSERT_EQ(Run("x table 2"), Outcome::Done) << err;
    EXPECT_NE(out.find("03 01"), std::string::npos) << out;

    ASSERT_EQ(Run("frame 0"), Outcome::Done) << err;
    ASSERT_EQ(Run("finish"), Outcome::Done) << err;
    EXPECT_NE(out.find("Run till exit from #0"), std::string::npos) << out;
    EXPECT_NE(out.find("in sum () at nested_calls.c:18"), std::string::npos) << "on to the for's k++: " << out;
    EXPECT_NE(out.find("1: table[0] * 2 = 6"), std::string::npos) << "displays follow every stop:\n" << out;
    ASSERT_EQ(Run("bt"), Outcome::Done) << err;
    EXPECT_EQ(out.find("twice"), std::string::npos) << out;

    ASSERT_EQ(Run("up"), Outcome::Done) << err;
    ASSERT_EQ(Run("finish"), Outcome::Failed);
    EXPECT_NE(err.find("\"main\" is the outermost frame"), std::string::npos) << err;
}

// printf in sdcc's library calls back into putchar: the stack goes on
// through the library's code, named by the .map, to main, also from an
// interrupt taken inside it.
TEST_F(ToolSession, TheStackGoesOnThroughLibraryCodeToMain) {
    Attach("frames");
    ASSERT_EQ(Run("break putchar"), Outcome::Done) << err;
    ASSERT_EQ(Run("go"), Outcome::Done) << err;
    ASSERT_EQ(Run("bt"), Outcome::Done) << err;
    // The library's static routines have no symbols: named by the symbol
    // before them and how far into it they begin.
    const std::regex throughPrintf(
        "#0  0x[0-9A-F]{4} in putchar \\(c=[0-9]+\\) at frames.c:[0-9]+\n"
        "(#[0-9]  0x[0-9A-F]{4} in [_a-z]+(\\+0x[0-9A-F]+)? \\(\\)\n)+"
        "#[0-9]  0x[0-9A-F]{4} in main \\(\\) at frames.c:58\n");
    EXPECT_TRUE(std::regex_match(out, throughPrintf)) << out;
    EXPECT_NE(out.find(" in _print_format ()\n#"), std::string::npos) << out;
    EXPECT_NE(out.find(" in printf ()\n#"), std::string::npos) << out;
    ASSERT_EQ(Run("delete 1"), Outcome::Done) << err;
    ASSERT_EQ(Run("break timer0_isr"), Outcome::Done) << err;
    const std::regex inTheLibrary("#1  0x[0-9A-F]{4} in [_a-z]+ \\(\\)\n");
    bool seen = false;
    for (int stop = 0; stop < 200 && !seen; ++stop) {
        ASSERT_EQ(Run("go"), Outcome::Done) << err;
        ASSERT_EQ(Run("bt"), Outcome::Done) << err;
        if (!std::regex_search(out, inTheLibrary)) continue;
        seen = true;
        EXPECT_NE(out.find("#0  0x"), std::string::npos) << out;
        EXPECT_NE(out.find("in timer0_isr ()"), std::string::npos) << out;
        EXPECT_NE(out.find(" in main () at frames.c:58\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("no frames further out"), std::string::npos) << out;
    }
    EXPECT_TRUE(seen) << "the timer never came inside the library";
}

// Two calls deep (main -> level1 -> level2): bt shows the arguments; an
// outer frame's register locals come from the pushes that saved them;
// finish says what came back and stops where the caller's registers are
// its own again.
TEST_F(ToolSession, FramesShowArgumentsSavedRegistersAndReturnedValues) {
    Attach("frames");
    ASSERT_EQ(Run("break level2"), Outcome::Done) << err;
    ASSERT_EQ(Run("go"), Outcome::Done) << err;
    ASSERT_EQ(Run("go"), Outcome::Done) << err;  // the second time round: i = 1, sum = 513
    ASSERT_EQ(Run("bt"), Outcome::Done) << err;
    EXPECT_TRUE(std::regex_search(out, std::regex("#1  0x[0-9A-F]{4} in level1 \\(x=3\\) at frames.c:43\n"))) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("#2  0x[0-9A-F]{4} in main \\(\\) at frames.c:55\n"))) << out;
    const struct {
        const char* command;
        const char* expected;
        Outcome outcome;
    } inOuterFrames[] = {
        {"up", "#1  ", Outcome::Done},
        {"print i", "i = 1    (unsigned char, registers r4 (bank 0))", Outcome::Done},
        {"print sum", "sum = 513    (int, registers r5 r6 (bank 0))", Outcome::Done},
        {"print x", "x = 3", Outcome::Done},
        {"up", "#2  ", Outcome::Done},
        {"print n", "\"n\" is in registers r0, not known here", Outcome::Failed},
        {"down", "#1  ", Outcome::Done},
    };
    for (const auto& c : inOuterFrames) {
        EXPECT_EQ(Run(c.command), c.outcome) << c.command << ": " << err;
        EXPECT_NE((out + err).find(c.expected), std::string::npos) << c.command << " gave " << out << err;
    }
    ASSERT_EQ(Run("frame 0"), Outcome::Done) << err;
    ASSERT_EQ(Run("finish"), Outcome::Done) << err;
    EXPECT_TRUE(std::regex_search(out, std::regex("Reached, 0x[0-9A-F]{4} in level1 \\(\\) at frames.c:42\n")))
        << "on to the for's i++: " << out;
    EXPECT_NE(out.find("Value returned is 515\n"), std::string::npos) << out;
    for (const char* value : {"sum = 1028", "i = 1", "x = 3"}) {
        ASSERT_EQ(Run(std::string("print ") + std::string(value).substr(0, std::string(value).find(' '))),
                  Outcome::Done)
            << err;
        EXPECT_NE(out.find(value), std::string::npos) << "the caller's own values after its pops: " << out;
    }
    // Each size of value sdcc returns; putchar, which has no symbol record
    // of its own, returns into the library, which has no lines.
    const struct {
        const char* function;
        const char* returned;
        const char* stop;
    } returns[] = {{"widen", "Value returned is 140000\n", " in main () at frames.c:57\n"},
                   {"narrow", "Value returned is 7\n", " in main () at frames.c:58\n"},
                   {"putchar", "Value returned is 49\n", "Reached, 0x"}};  // '1' of 1545
    unsigned breakpoint = 1;
    for (const auto& r : returns) {
        ASSERT_EQ(Run("delete " + std::to_string(breakpoint++)), Outcome::Done) << err;
        ASSERT_EQ(Run(std::string("break ") + r.function), Outcome::Done) << err;
        ASSERT_EQ(Run("go"), Outcome::Done) << err;
        ASSERT_EQ(Run("finish"), Outcome::Done) << err;
        EXPECT_NE(out.find(r.returned), std::string::npos) << r.function << ": " << out;
        EXPECT_NE(out.find(r.stop), std::string::npos) << r.function << ": " << out;
    }
}

TEST_F(ToolSession, PrintShowsGlobalsWithTheirTypesAndSpaces) {
    Attach("local_loop");
    ASSERT_EQ(Run("break main"), Outcome::Done) << err;
    ASSERT_EQ(Run("go"), Outcome::Done) << err;
    const struct {
        const char* command;
        const char* expected;
    } cases[] = {
        {"print big", "big = 100000    (long, data 0x"},
        {"print negative", "negative = -5    (int, data 0x"},
        {"print flags", "flags = 165"},
        {"print text", "text = \"hello\""},
        {"print deep", "deep = 4660    (unsigned int, idata 0x"},
        {"print far_value", "far_value = 300    (int, xdata 0x"},
        {"print xptr", "xptr = 0x0010 (xdata)"},
        {"print calls", "calls = 0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.command), Outcome::Done) << c.command << ": " << err;
        EXPECT_NE(out.find(c.expected), std::string::npos) << c.command << " gave " << out;
    }
    ASSERT_EQ(Run("next"), Outcome::Done) << err;
    ASSERT_EQ(Run("print calls"), Outcome::Done) << err;
    EXPECT_NE(out.find("calls = 1"), std::string::npos) << "the function's static after calls++: " << out;
}

// The line of left_out.c whose comment has "LINE-MARK " + mark.
unsigned LeftOutLine(const std::string& mark) {
    std::ifstream in(kSources + "/../../debuginfo/programs/left_out.c");
    std::string text;
    for (unsigned line = 1; std::getline(in, text); ++line) {
        if (text.find("LINE-MARK " + mark) != std::string::npos) return line;
    }
    ADD_FAILURE() << "no LINE-MARK " << mark;
    return 0;
}

// A folder of its own holding program FROM's files under program TO's
// name: "left_out.ihx" of left_out, "left_out.cdb" of another.
class ProgramFolder {
public:
    ProgramFolder() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::path(::testing::TempDir()) / (std::string("zelkar_") + test->name());
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ProgramFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string Put(const std::string& from, const std::string& to) const {
        std::filesystem::copy_file(kPrograms + "/" + from, path_ / to);
        return (path_ / to).string();
    }

private:
    std::filesystem::path path_;
};

// sdcc 4.2's .cdb has no records for a leaf function's locals and no
// addresses for relocatable bits: the listings beside it give them, and a
// local that lives nowhere is listed with the reason.
TEST_F(ToolSession, WhatTheCdbLeavesOutComesFromSdccsListings) {
    Attach("left_out");
    ASSERT_EQ(Run("break left_out.c:" + std::to_string(LeftOutLine("leaf3 stop"))), Outcome::Done) << err;
    ASSERT_EQ(Run("go"), Outcome::Done) << err;
    ASSERT_EQ(Run("go"), Outcome::Done) << err;  // leaf3(8, 2, 5): k is bump(leaf3(0, 2, 5)) = 8
    const struct {
        const char* command;
        const char* expected;
    } shown[] = {
        // The parameters' types come from the function's header in the listing.
        {"print a", "a = 8    (unsigned char, registers r7"}, {"print b", "b = 2    (unsigned char, data 0x"},
        {"print c", "c = 5    (unsigned char, data 0x"},      {"bt", "in leaf3 (a=8, b=2, c=5) at left_out.c:"},
        {"print ready", "ready = 1    (__bit, bit 0x00"},     {"print quiet", "quiet = 1    (__bit, bit 0x02"},
        {"print spare", "spare = 0    (__bit, bit 0x01"},
    };
    for (const auto& c : shown) {
        EXPECT_EQ(Run(c.command), Outcome::Done) << c.command << ": " << err;
        EXPECT_NE(out.find(c.expected), std::string::npos) << c.command << " gave " << out;
    }
    const struct {
        const char* command;
        const char* error;
    } refused[] = {
        {"print r", "\"r\" has no location: sdcc gave it no register or memory of its own"},
        {"print __str_0", "no symbol \"__str_0\""},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(Run(c.command), Outcome::Failed) << c.command;
        EXPECT_NE(err.find(c.error), std::string::npos) << c.command << " said " << err;
    }
    ASSERT_EQ(Run("info locals"), Outcome::Done) << err;
    for (const char* local : {"a = 8", "b = 2", "c = 5", "r: \"r\" has no location: sdcc gave it"}) {
        EXPECT_NE(out.find(local), std::string::npos) << local << " not in:\n" << out;
    }
    ASSERT_EQ(Run("break left_out.c:" + std::to_string(LeftOutLine("bump"))), Outcome::Done) << err;
    ASSERT_EQ(Run("go"), Outcome::Done) << err;
    ASSERT_EQ(Run("info locals"), Outcome::Done) << err;
    EXPECT_NE(out.find("v: \"v\" has no location: sdcc gave it no register or memory"), std::string::npos) << out;
}

// With the .map alone the types are unknown: an object's bytes are shown,
// and static functions are found by the names sdcc gives them there.
TEST_F(ToolSession, WithTheMapAloneBytesAreShownAndStaticFunctionsFound) {
    Attach("left_out");
    ProgramFolder folder;
    const std::string hex = folder.Put("left_out.ihx", "left_out.ihx");
    folder.Put("left_out.map", "left_out.map");
    ASSERT_EQ(Run("flash " + hex), Outcome::Done) << err;
    EXPECT_NE(out.find("Symbols from left_out.map (symbols only)"), std::string::npos) << out;
    ASSERT_EQ(Run("reset"), Outcome::Done) << err;
    ASSERT_EQ(Run("break level2"), Outcome::Done) << err;
    ASSERT_EQ(Run("go"), Outcome::Done) << err;
    EXPECT_NE(out.find("level2"), std::string::npos) << out;
    const struct {
        const char* command;
        const char* expected;
    } cases[] = {
        {"print ticks", "ticks = {0x01, 0x02}    (type unknown, data 0x08)"},  // 513
        {"print origin", "origin = {0x03, 0x00, 0x07}    (type unknown, data 0x0A)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.command), Outcome::Done) << c.command << ": " << err;
        EXPECT_NE(out.find(c.expected), std::string::npos) << c.command << " gave " << out;
    }
}

// Another program's .cdb beside the HEX file is said at the load and not
// used: its lines would put breakpoints into the wrong code.
TEST_F(ToolSession, AnotherProgramsCdbIsSaidAndNotUsed) {
    Attach("left_out");
    ProgramFolder folder;
    const std::string hex = folder.Put("left_out.ihx", "left_out.ihx");
    folder.Put("nested_calls.cdb", "left_out.cdb");
    ASSERT_EQ(Run("flash " + hex), Outcome::Done) << err;
    EXPECT_NE(err.find("zelkar: warning: left_out.cdb does not belong to left_out.ihx: "), std::string::npos) << err;
    EXPECT_NE(err.find("going on without its symbols"), std::string::npos) << err;
    EXPECT_EQ(out.find("Symbols from"), std::string::npos) << out;
    EXPECT_EQ(Run("break nested_calls.c:25"), Outcome::Failed);
    EXPECT_EQ(Run("print result"), Outcome::Failed);
}

TEST_F(ToolSession, APassCountStopsOnTheNthTimeRound) {
    Attach("nested_calls");
    const auto markers = Markers(kSources + "/nested_calls.c");
    ASSERT_EQ(Run("break nested_calls.c:19 pass 3"), Outcome::Done) << err;
    ASSERT_EQ(Run("go"), Outcome::Done) << err;
    EXPECT_NE(out.find("Breakpoint 1, "), std::string::npos) << out;
    ASSERT_EQ(Run("print k"), Outcome::Done) << err;
    EXPECT_NE(out.find("k = 2"), std::string::npos) << "the third time round: " << out;
    ASSERT_EQ(Run("info break"), Outcome::Done);
    EXPECT_NE(out.find("1/3"), std::string::npos) << out;
}

TEST_F(ToolSession, TheProbeTakesFiveBreakpointsAndTheSixthIsRefused) {
    Attach("nested_calls");
    for (const char* location : {"main", "sum", "twice", "nested_calls.c:26", "nested_calls.c:27"}) {
        EXPECT_EQ(Run(std::string("break ") + location), Outcome::Done) << location << ": " << err;
    }
    EXPECT_EQ(Run("break nested_calls.c:28"), Outcome::Failed);
    EXPECT_NE(err.find("at most five breakpoints"), std::string::npos) << err;
    EXPECT_NE(out.find("[警告] 只能设置5个断点"), std::string::npos) << "the driver's own box: " << out;
    EXPECT_EQ(Run("delete 5"), Outcome::Done);
    EXPECT_EQ(Run("break nested_calls.c:28"), Outcome::Done) << err;
}

TEST_F(ToolSession, MistakesGetAClearMessageAndChangeNothing) {
    Attach("nested_calls");
    const struct {
        const char* command;
        const char* message;
    } cases[] = {
        {"x data 0x90", "0x0090 is outside data (0x00-0x7F)"},
        {"x sfr 0x10", "outside sfr"},
        {"x nowhere 0", "unknown memory space \"nowhere\""},
        {"x code zzz", "neither an address nor a symbol"},
        {"write code 0x10000 1", "not an address in code"},
        {"write xdata 0 0x100", "not a byte value"},
        {"break no_such_function", "unknown function \"no_such_function\""},
        {"break nested_calls.c:999", "no code for line 999"},
        {"break other.c:5", "no code for line 5 of other.c"},
        {"break 0x12345", "not a CODE address"},
        {"print no_such_variable", "no symbol \"no_such_variable\" in the current context"},
        {"delete 7", "no breakpoint 7"},
        {"stepi 0", "usage: stepi [N]"},
        {"go for soon", "usage: go [for MS]"},
        {"set nosuch 1", "no register \"nosuch\""},
        {"frobnicate", "unknown command \"frobnicate\""},
        {"flash /no/such/file.hex", "cannot read /no/such/file.hex"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.command), Outcome::Failed) << c.command;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.command << " said: " << err;
    }
    EXPECT_TRUE(session->Breakpoints().empty());
}

TEST_F(ToolSession, WritesAreReadBackAndSpacesTheProbeCannotWriteAreNamed) {
    Attach("nested_calls");
    EXPECT_EQ(Run("write code 0x7000 0xAA 0x55"), Outcome::Done) << err;
    EXPECT_NE(out.find("Wrote 2 bytes to code 0x7000"), std::string::npos) << out;
    EXPECT_EQ(Run("x code 0x7000 2"), Outcome::Done);
    EXPECT_NE(out.find("7000: AA 55"), std::string::npos) << out;
    EXPECT_EQ(Run("write idata 0x90 1"), Outcome::Failed);
    EXPECT_NE(err.find("the probe writes code memory only, not idata"), std::string::npos) << err;
    EXPECT_NE(out.find("This probe cannot write data memory or registers."), std::string::npos)
        << "the driver's text: " << out;
    EXPECT_EQ(Run("set a 5"), Outcome::Failed);
    EXPECT_NE(err.find("the driver did not take the value for a"), std::string::npos) << err;
}

TEST_F(ToolSession, TheStopKeyStopsAGoFromAnotherThread) {
    Attach("local_loop");
    // The driver takes a stop only for a go it has begun: under a sanitizer
    // on a busy machine a press 100 ms after the start can come before that,
    // so the key is pressed again until the go has ended, as the adapter's
    // pause presses it.
    std::thread key([this] {
        while (!session->Running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        while (session->Running()) {
            interpreter->Interrupt();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    EXPECT_EQ(Run("go"), Outcome::Done) << err;
    key.join();
    EXPECT_NE(out.find("Stopped by the stop key, 0x"), std::string::npos) << out;
    EXPECT_NE(out.find(" in main () at local_loop.c:"), std::string::npos) << "the endless loop at its end: " << out;
}

TEST_F(ToolSession, AProbeThatStopsAnsweringEndsTheCommandWithAnError) {
    Attach("local_loop");
    probe->Unplug();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Run("x code 0 4"), Outcome::Failed);
    EXPECT_NE(err.find("the probe did not deliver the memory"), std::string::npos) << err;
    EXPECT_EQ(Run("stepi"), Outcome::Done) << "a step reports where the target is";
    EXPECT_EQ(Run("go"), Outcome::Done);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << "nothing waits for ever";
}

}  // namespace
}  // namespace zelkar::tool
