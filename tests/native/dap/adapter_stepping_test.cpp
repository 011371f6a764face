// Steps and stops as a C programmer expects them, through the adapter, on
// an sdcc program whose timer 0 interrupts every 256 machine cycles
// (tests/native/hosttool/programs/timer_steps.c): interrupts taken during
// a step, functions entered past their prologue, stops outside every
// function, and a line no path leaves.
#include "adapter_fixture.h"

namespace zelkar::dap {
namespace {

const std::string kTimerSteps = std::string(ZELKAR_TOOL_PROGRAMS) + "/timer_steps.ihx";

class AdapterSteps : public test::AdapterSession {
protected:
    // Launched, stopped on entry, with these source lines' breakpoints.
    void LaunchWithBreakpoints(std::initializer_list<unsigned> lines) {
        Launch({{"program", kTimerSteps}, {"stopOnEntry", true}});
        Json wanted = Json::array();
        for (const unsigned line : lines) wanted.push_back({{"line", line}});
        answered = Request("setBreakpoints", {{"source", {{"path", "timer_steps.c"}}}, {"breakpoints", wanted}});
        Request("configurationDone");
        ASSERT_EQ(Event("stopped")["body"]["reason"], "entry");
    }
    // Sends a run or step request and waits for its stop.
    Json Stop(const std::string& command, Json arguments = Json::object()) {
        arguments["threadId"] = 1;
        EXPECT_TRUE(Request(command, arguments)["success"]);
        return Event("stopped");
    }
    Json TopFrame() { return Request("stackTrace", {{"threadId", 1}})["body"]["stackFrames"][0]; }

    Json answered;
};

// F10 over `while (ticks < 3);` with the timer interrupting: the handler
// runs to its return and the step goes on to the next line.
TEST_F(AdapterSteps, ANextOverALoopRunsTheInterruptsItMeets) {
    LaunchWithBreakpoints({40});
    ASSERT_EQ(Stop("continue")["body"]["reason"], "breakpoint");
    EXPECT_EQ(Stop("next")["body"]["reason"], "step");
    const Json frame = TopFrame();
    EXPECT_EQ(frame["name"], "main") << frame.dump();
    EXPECT_EQ(frame["line"], 41) << frame.dump();
    EXPECT_EQ(Request("evaluate", {{"expression", "ticks >= 3"}, {"context", "watch"}})["body"]["result"], "1");
}

// setFunctionBreakpoints and stepIn stop on the body's first line, past
// level2's prologue under its header line.
TEST_F(AdapterSteps, FunctionBreakpointsAndStepInStopAfterThePrologue) {
    LaunchWithBreakpoints({});
    const Json set = Request("setFunctionBreakpoints", {{"breakpoints", {{{"name", "level2"}}}}});
    EXPECT_TRUE(set["body"]["breakpoints"][0]["verified"]) << set.dump();
    ASSERT_EQ(Stop("continue")["body"]["reason"], "breakpoint");
    Json frame = TopFrame();
    EXPECT_EQ(frame["name"], "level2");
    EXPECT_EQ(frame["line"], 22) << frame.dump();

    Request("setFunctionBreakpoints", {{"breakpoints", {{{"name", "level1"}}}}});
    EXPECT_TRUE(Request("restart")["success"]);
    ASSERT_EQ(Event("stopped")["body"]["reason"], "entry");
    ASSERT_EQ(Stop("continue")["body"]["reason"], "breakpoint");
    EXPECT_EQ(TopFrame()["line"], 28);
    EXPECT_EQ(Stop("stepIn")["body"]["reason"], "step");
    frame = TopFrame();
    EXPECT_EQ(frame["name"], "level2");
    EXPECT_EQ(frame["line"], 22) << frame.dump();
}

// A stop outside every function: at a global's initial value the line of
// its definition; in startup code the map's nearest label, with no source,
// so the editor shows the disassembly at the instruction.
TEST_F(AdapterSteps, StopsOutsideFunctionsAreNamedAndShown) {
    LaunchWithBreakpoints({10});
    EXPECT_TRUE(answered["body"]["breakpoints"][0]["verified"]) << answered.dump();
    EXPECT_EQ(answered["body"]["breakpoints"][0]["line"], 12);
    Json frame = TopFrame();
    EXPECT_EQ(frame["name"], "HOME") << frame.dump();
    EXPECT_EQ(frame["instructionPointerReference"], "0x0000");
    EXPECT_FALSE(frame.contains("source")) << frame.dump();

    ASSERT_EQ(Stop("continue")["body"]["reason"], "breakpoint");
    frame = TopFrame();
    EXPECT_EQ(frame["name"], "GSINIT") << frame.dump();
    EXPECT_EQ(frame["line"], 12);
    EXPECT_EQ(frame["source"]["name"], "timer_steps.c");

    EXPECT_EQ(Stop("next", {{"granularity", "instruction"}})["body"]["reason"], "step");
    EXPECT_EQ(Stop("next", {{"granularity", "instruction"}})["body"]["reason"], "step");
    frame = TopFrame();
    EXPECT_EQ(frame["name"], "GSFINAL") << frame.dump();
    EXPECT_EQ(frame["instructionPointerReference"], "0x0070");
    EXPECT_FALSE(frame.contains("source")) << frame.dump();
}

// F10 on `for (;;) origin.y++;` stops at once and says why; the line did
// not run.
TEST_F(AdapterSteps, ANextOnALineThatLoopsForEverSaysSo) {
    LaunchWithBreakpoints({41});
    ASSERT_EQ(Stop("continue")["body"]["reason"], "breakpoint");
    const std::string before =
        Request("evaluate", {{"expression", "origin.y"}, {"context", "watch"}})["body"]["result"];
    EXPECT_EQ(Stop("next")["body"]["reason"], "step") << "a step that stayed, not the breakpoint hit again";
    std::string said;
    {
        std::lock_guard lock(mutex);
        for (const Json& m : messages) {
            if (m["type"] == "event" && m["event"] == "output" && m["body"]["category"] == "important") {
                said += m["body"]["output"].get<std::string>();
            }
        }
    }
    EXPECT_NE(said.find("next: timer_steps.c:41 loops for ever: no path of its code leaves the line"),
              std::string::npos)
        << said;
    EXPECT_EQ(TopFrame()["line"], 41);
    EXPECT_EQ(Request("evaluate", {{"expression", "origin.y"}, {"context", "watch"}})["body"]["result"], before);
}

// A step typed in the debug console shows where it ended, with the
// function and file when it left the one it began in.
TEST_F(AdapterSteps, AConsoleStepNamesTheFunctionItEntered) {
    LaunchWithBreakpoints({28});
    ASSERT_EQ(Stop("continue")["body"]["reason"], "breakpoint");
    EXPECT_TRUE(Request("evaluate", {{"expression", "> step"}, {"context", "repl"}})["success"]);
    ASSERT_EQ(Event("stopped")["body"]["reason"], "step");
    EXPECT_NE(AllOutput().find("level2 () at timer_steps.c:22\n22\t    int r = a + a + a;               //@s7\n"),
              std::string::npos)
        << AllOutput();
}

}  // namespace
}  // namespace zelkar::dap
