// Requests that meet a running target: breakpoint changes while a log point
// runs, console commands that run the target, pause against the run after
// it, a second configurationDone. The run thread owns the session while the
// target runs; these are built to be run under ThreadSanitizer too.
#include <thread>

#include "adapter_fixture.h"

namespace zelkar::dap {
namespace {

using test::AdapterSession;
using namespace std::chrono_literals;

// Long enough for a stop that should not come to have come (a stray stop
// arrived about 20 ms after the continue).
constexpr auto kQuiet = 300ms;

Json Lines(const Json& breakpoints) { return {{"source", {{"path", "blinky.c"}}}, {"breakpoints", breakpoints}}; }

class RunThread : public AdapterSession {
protected:
    std::size_t Sent() {
        std::lock_guard lock(mutex);
        return messages.size();
    }
    // The first stopped event among the messages sent from `from` on,
    // whichever responses came before or after it.
    Json StopSince(std::size_t from) {
        std::unique_lock lock(mutex);
        Json found;
        arrived.wait_for(lock, test::kPatience, [&] {
            for (std::size_t i = from; i < messages.size(); ++i) {
                if (messages[i]["type"] == "event" && messages[i]["event"] == "stopped") {
                    found = messages[i];
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    // The stopped events sent from `from` on.
    int Stops(std::size_t from = 0) {
        std::lock_guard lock(mutex);
        int stops = 0;
        for (std::size_t i = from; i < messages.size(); ++i) {
            stops += messages[i]["type"] == "event" && messages[i]["event"] == "stopped";
        }
        return stops;
    }
    // Launched, stopped at main, then going with a log point on `loops++`
    // (line 56 of the endless blink loop) that prints at every round.
    void GoWithALogPoint() {
        Launch({{"stopOnEntry", true}});
        Request("setBreakpoints", Lines(Json::array({{{"line", 56}, {"logMessage", "round {loops}"}}})));
        Request("configurationDone");
        ASSERT_EQ(Event("stopped")["body"]["reason"], "entry");
        ASSERT_TRUE(Request("continue", {{"threadId", 1}})["success"]);
        ASSERT_FALSE(WaitFor([](const Json& m) {
                         return m["type"] == "event" && m["event"] == "output" &&
                                m["body"]["output"].get<std::string>().starts_with("round ");
                     }).is_null());
    }
};

TEST_F(RunThread, BreakpointsChangeWhileALogPointRunsAndTakeEffect) {
    GoWithALogPoint();
    for (int round = 0; round < 20; ++round) {
        Json lines = Lines(Json::array({{{"line", 56}, {"logMessage", "round {loops}"}}}));
        if (round % 2 == 0) lines["breakpoints"].push_back({{"line", 38}, {"condition", "loops < 0"}});
        const Json set = Request("setBreakpoints", lines);
        ASSERT_TRUE(set["success"]) << set.dump();
        for (const Json& b : set["body"]["breakpoints"]) EXPECT_TRUE(b["verified"]) << set.dump();
    }
    EXPECT_EQ(Stops(), 1) << "a change is not a stop; only the entry stopped";
    // A breakpoint set while the target runs is on the target once answered.
    const Json set = Request("setBreakpoints",
                             Lines(Json::array({{{"line", 56}, {"logMessage", "round {loops}"}}, {{"line", 54}}})));
    ASSERT_TRUE(set["success"]) << set.dump();
    const Json stopped = Event("stopped");
    ASSERT_FALSE(stopped.is_null());
    EXPECT_EQ(stopped["body"]["reason"], "breakpoint");
    EXPECT_EQ(stopped["body"]["hitBreakpointIds"], Json::array({set["body"]["breakpoints"][1]["id"]}));
    const Json frames = Request("stackTrace", {{"threadId", 1}})["body"]["stackFrames"];
    EXPECT_EQ(frames[0]["line"], 54);
    EXPECT_TRUE(Request("setFunctionBreakpoints", {{"breakpoints", Json::array()}})["success"]);
}

TEST_F(RunThread, AFunctionBreakpointSetDuringAStepIsAnsweredWhenTheStepEnds) {
    GoWithALogPoint();
    ASSERT_TRUE(Request("pause", {{"threadId", 1}})["success"]);
    ASSERT_EQ(Event("stopped")["body"]["reason"], "pause");
    const std::size_t from = Sent();
    ASSERT_TRUE(Request("next", {{"threadId", 1}})["success"]);
    const Json set = Request("setFunctionBreakpoints", {{"breakpoints", {{{"name", "add"}}}}});
    EXPECT_TRUE(set["body"]["breakpoints"][0]["verified"]) << set.dump();
    // Held, it is answered before the step's stop; a step already over may
    // have stopped first.
    EXPECT_EQ(StopSince(from)["body"]["reason"], "step");
}

// F6 pressed just as a breakpoint stops the target: the pause finds the run
// ending or over, and each continue ends in one stop, whichever came first.
// Under ThreadSanitizer the pause's stop must not touch the stop's state
// while the run thread reads it (it refreshed the PC the run's end read).
TEST_F(RunThread, APausePressedAsABreakpointStopsTheTargetEndsTheRunOnce) {
    Launch({{"stopOnEntry", true}});
    ASSERT_TRUE(Request("setBreakpoints", Lines(Json::array({{{"line", 54}}})))["success"]);
    Request("configurationDone");
    ASSERT_EQ(Event("stopped")["body"]["reason"], "entry");
    for (int round = 0; round < 40; ++round) {
        const std::size_t from = Sent();
        ASSERT_TRUE(Request("continue", {{"threadId", 1}})["success"]);
        // The pause lands before, during and after the breakpoint's stop.
        std::this_thread::sleep_for(std::chrono::microseconds(round * 250));
        ASSERT_TRUE(Request("pause", {{"threadId", 1}})["success"]);
        const Json stopped = StopSince(from);
        ASSERT_FALSE(stopped.is_null()) << "round " << round;
        const std::string reason = stopped["body"]["reason"];
        EXPECT_TRUE(reason == "breakpoint" || reason == "pause") << reason;
        const Json frames = Request("stackTrace", {{"threadId", 1}});
        ASSERT_TRUE(frames["success"]) << frames.dump();
        ASSERT_EQ(Stops(from), 1) << "round " << round;
    }
}

struct ConsoleRun {
    std::string name;
    std::string command;
    std::string ending;  // pause, disconnect or the client's input closing
};

void PrintTo(const ConsoleRun& run, std::ostream* out) { *out << run.command << ", then " << run.ending; }

class ConsoleRuns : public AdapterSession, public ::testing::WithParamInterface<ConsoleRun> {};

// Typed in the debug console, a command that runs the target leaves the
// adapter serving requests: the editor hears that the target goes on, and
// pause, disconnect and the end of the input all reach the run.
TEST_P(ConsoleRuns, RunAsContinueDoes) {
    Launch({{"stopOnEntry", true}});
    Request("configurationDone");
    ASSERT_EQ(Event("stopped")["body"]["reason"], "entry");
    const Json typed = Request("evaluate", {{"expression", GetParam().command}, {"context", "repl"}});
    ASSERT_TRUE(typed["success"]) << typed.dump();
    EXPECT_FALSE(Event("continued").is_null());
    EXPECT_EQ(Request("stackTrace", {{"threadId", 1}})["message"], "the target is running: pause it first");
    if (GetParam().ending == "pause") {
        EXPECT_TRUE(Request("pause", {{"threadId", 1}})["success"]);
        EXPECT_EQ(Event("stopped")["body"]["reason"], "pause");
        EXPECT_TRUE(Request("stackTrace", {{"threadId", 1}})["success"]);
        EXPECT_NE(AllOutput().find("Stopped by the stop key"), std::string::npos) << "the command's own report";
    } else if (GetParam().ending == "disconnect") {
        EXPECT_TRUE(Request("disconnect")["success"]);
        EXPECT_TRUE(adapter->Finished());
    } else {
        adapter->ClientGone();
        EXPECT_TRUE(adapter->Finished());
    }
    if (GetParam().ending != "pause") {
        EXPECT_NE(AllOutput().find("Debug session ended"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, ConsoleRuns,
                         ::testing::Values(ConsoleRun{"GoThenPause", "> go", "pause"},
                                           ConsoleRun{"UntilThenDisconnect", "> until 0xFFF0", "disconnect"},
                                           ConsoleRun{"CThenInputClosed", ">c", "input closed"}),
                         [](const ::testing::TestParamInfo<ConsoleRun>& run) { return run.param.name; });

TEST_F(AdapterSession, AConsoleStepMovesTheEditorsViews) {
    Launch();
    Request("configurationDone");
    ASSERT_EQ(Event("stopped")["body"]["reason"], "entry");
    ASSERT_EQ(Request("stackTrace", {{"threadId", 1}})["body"]["stackFrames"][0]["line"], 46);
    ASSERT_TRUE(Request("evaluate", {{"expression", "> next"}, {"context", "repl"}})["success"]);
    EXPECT_EQ(Event("stopped")["body"]["reason"], "step");
    EXPECT_EQ(Request("stackTrace", {{"threadId", 1}})["body"]["stackFrames"][0]["line"], 47);
}

TEST_F(AdapterSession, ASecondConfigurationDoneRunsNothing) {
    Launch();
    Request("configurationDone");
    ASSERT_EQ(Event("stopped")["body"]["reason"], "entry");
    EXPECT_TRUE(Request("configurationDone")["success"]);
    EXPECT_TRUE(Event("stopped", kQuiet).is_null());
    const Json trace = Request("stackTrace", {{"threadId", 1}});
    ASSERT_TRUE(trace["success"]) << "the target is still stopped: " << trace.dump();
    EXPECT_EQ(trace["body"]["stackFrames"][0]["name"], "main");
    EXPECT_EQ(trace["body"]["stackFrames"][0]["line"], 46);
}

// A console go before configurationDone: the configurationDone finds the
// target going and queues no second run behind it.
TEST_F(AdapterSession, AConfigurationDoneWhileAConsoleGoRunsRunsNothingMore) {
    Launch();
    ASSERT_TRUE(Request("evaluate", {{"expression", "> go"}, {"context", "repl"}})["success"]);
    EXPECT_TRUE(Request("configurationDone")["success"]);
    EXPECT_TRUE(Request("pause", {{"threadId", 1}})["success"]);
    EXPECT_EQ(Event("stopped")["body"]["reason"], "pause");
    const Json loops = Request("evaluate", {{"expression", "loops"}, {"context", "watch"}});
    ASSERT_TRUE(loops["success"]) << loops.dump();
    EXPECT_TRUE(Event("stopped", kQuiet).is_null());
    EXPECT_EQ(Request("evaluate", {{"expression", "loops"}, {"context", "watch"}})["body"]["result"],
              loops["body"]["result"])
        << "the blink loop counts while the target runs";
}

// A continue sent as soon as a pause's stop is seen runs on: the stop
// pressed for the paused run never reaches the next.
TEST_F(AdapterSession, APauseStopsItsOwnRunOnly) {
    Launch();
    Request("configurationDone");
    ASSERT_EQ(Event("stopped")["body"]["reason"], "entry");
    Request("continue", {{"threadId", 1}});
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(Request("pause", {{"threadId", 1}})["success"]);
        ASSERT_EQ(Event("stopped")["body"]["reason"], "pause");
        ASSERT_TRUE(Request("continue", {{"threadId", 1}})["success"]);
        const Json stray = Event("stopped", kQuiet);
        EXPECT_TRUE(stray.is_null()) << "round " << round << ": " << stray.dump();
    }
}

}  // namespace
}  // namespace zelkar::dap
