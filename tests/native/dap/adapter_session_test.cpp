// Whole debug sessions through the adapter, as an editor drives them, on
// the simulated probe with the sample program: requests in, responses and
// events checked as the client sees them.
#include <filesystem>
#include <fstream>

#include "adapter_fixture.h"

#include <functional>
#include <map>

namespace zelkar::dap {
namespace {

using test::AdapterSession;

// Launch gets no arguments here, yet the first stop is still an "entry" in main. The stop is
// waited for after configurationDone, which is what sets the target going towards main.
TEST_F(AdapterSession, LaunchFlashesWithProgressAndStopsAtMain) {
    Launch();
    EXPECT_TRUE(Request("configurationDone")["success"]);
    const Json stopped = Event("stopped");
    EXPECT_EQ(stopped["body"]["reason"], "entry");
    const Json trace = Request("stackTrace", {{"threadId", 1}});
    EXPECT_EQ(trace["body"]["stackFrames"][0]["name"], "main");
    EXPECT_EQ(trace["body"]["stackFrames"][0]["source"]["name"], "blinky.c");
    // The adapter adds to this list from its own thread too, so it is walked under the fixture's
    // mutex. The lock lasts to the end of the test: a call below it that takes the same mutex
    // would hang.
    std::lock_guard lock(mutex);
    int started = 0, ended = 0;
    for (const Json& m : messages) {
        // Responses have no "event" key, and operator[] on a const object must not be given a
        // missing key. value() gives an empty string for them, which matches neither name.
        started += m.value("event", "") == "progressStart";
        ended += m.value("event", "") == "progressEnd";
    }
    EXPECT_EQ(started, 2) << "loading and verifying";
    EXPECT_EQ(ended, 2);
}

TEST_F(AdapterSession, EveryBreakpointIsAnsweredOnItsOwn) {
    Launch({{"stopOnEntry", true}});
    Json lines = Json::array();
    for (unsigned line : {30u, 29u, 38u, 47u, 49u, 54u, 56u}) lines.push_back({{"line", line}});
    const Json set = Request("setBreakpoints", {{"source", {{"path", "blinky.c"}}}, {"breakpoints", lines}});
    const Json& answered = set["body"]["breakpoints"];
    ASSERT_EQ(answered.size(), 7u);
    EXPECT_EQ(answered[1]["line"], 30) << "a line without code moves to the next with code";
    int verified = 0;
    for (const Json& b : answered) verified += b["verified"].get<bool>();
    EXPECT_EQ(verified, 5);
    EXPECT_EQ(answered[6]["message"], "the probe has five hardware breakpoints; this is the sixth");
    // A setBreakpoints request replaces the whole list of its source. The seven above are gone
    // after this one, and the probe has room again for the function breakpoint below.
    const Json beyond =
        Request("setBreakpoints", {{"source", {{"path", "blinky.c"}}}, {"breakpoints", {{{"line", 999}}}}});
    EXPECT_FALSE(beyond["body"]["breakpoints"][0]["verified"]);
    EXPECT_EQ(beyond["body"]["breakpoints"][0]["message"], "no code at this line");
    // An unknown name costs its own entry and not the request: "no_such" comes back unverified
    // while "add" beside it is placed.
    const Json function =
        Request("setFunctionBreakpoints", {{"breakpoints", {{{"name", "no_such"}}, {{"name", "add"}}}}});
    EXPECT_FALSE(function["body"]["breakpoints"][0]["verified"]);
    EXPECT_TRUE(function["body"]["breakpoints"][1]["verified"]);
}

TEST_F(AdapterSession, ContinueStopsAtTheBreakpointWithItsIdAndCountsHits) {
    Launch({{"stopOnEntry", true}});
    const Json set = Request("setBreakpoints", {{"source", {{"path", "blinky.c"}}},
                                                {"breakpoints", {{{"line", 32}, {"hitCondition", "3"}}}}});
    // The adapter chooses the id. It is kept from this answer because the stopped event names its
    // breakpoint by id and not by line.
    const int id = set["body"]["breakpoints"][0]["id"];
    Request("configurationDone");
    ASSERT_EQ(Event("stopped")["body"]["reason"], "entry");
    EXPECT_TRUE(Request("continue", {{"threadId", 1}})["success"]);
    const Json stopped = Event("stopped");
    EXPECT_EQ(stopped["body"]["reason"], "breakpoint");
    EXPECT_EQ(stopped["body"]["hitBreakpointIds"], Json::array({id}));
    EXPECT_NE(AllOutput().find("Hello from Zelkar"), std::string::npos) << "serial output as stdout";
    const Json total = Request("evaluate", {{"expression", "total"}, {"context", "watch"}});
    EXPECT_EQ(total["body"]["result"], "10") << "two calls have returned: 0 + 0, then 0 + 10";
}

TEST_F(AdapterSession, PauseStopsARunningTargetAndStepsLandOnLines) {
    Launch();
    Request("configurationDone");
    ASSERT_EQ(Event("stopped")["body"]["reason"], "entry");
    EXPECT_TRUE(Request("next", {{"threadId", 1}})["success"]);
    EXPECT_EQ(Event("stopped")["body"]["reason"], "step");
    EXPECT_EQ(Request("stackTrace", {{"threadId", 1}})["body"]["stackFrames"][0]["line"], 47);
    Request("continue", {{"threadId", 1}});
    // While the target runs a stack request is refused at once; it does not wait for a stop. The
    // refusal's text tells the user what to do, so it is checked word for word.
    const Json refused = Request("stackTrace", {{"threadId", 1}});
    EXPECT_FALSE(refused["success"]);
    EXPECT_EQ(refused["message"], "the target is running: pause it first");
    EXPECT_TRUE(Request("pause", {{"threadId", 1}})["success"]);
    EXPECT_EQ(Event("stopped")["body"]["reason"], "pause");
    // The prefix picks the memory space, here external data, and the answer gives the address back
    // in the same notation. The disassemble request below has no prefix and reads code memory.
    const Json memory = Request("readMemory", {{"memoryReference", "xdata:0x0000"}, {"count", 4}});
    EXPECT_EQ(memory["body"]["address"], "xdata:0x0000");
    EXPECT_TRUE(memory["body"].contains("data"));
    // Address 0 is where an 8051 starts after a reset, so the first instruction there is the jump
    // into the startup code.
    const Json code = Request("disassemble", {{"memoryReference", "0x0000"}, {"instructionCount", 2}});
    EXPECT_EQ(code["body"]["instructions"][0]["instruction"], "LJMP 0011H");
}

TEST_F(AdapterSession, ADisconnectWhileRunningEndsTheSessionCleanly) {
    Launch();
    Request("configurationDone");
    // Takes the entry stop before going on. The disconnect then meets a target set running by the
    // continue, not one on its way to main.
    Event("stopped");
    Request("continue", {{"threadId", 1}});
    const Json done = Request("disconnect");
    EXPECT_TRUE(done["success"]);
    EXPECT_NE(AllOutput().find("Debug session ended"), std::string::npos);
    // Checked after the response has come: by then the session must be over, with nothing more for
    // the client to send.
    EXPECT_TRUE(adapter->Finished());
}

// Stopped inside add (called from main): two frames, main's locals, the
// globals with an array to expand, a bit, and a watch in the outer frame.
TEST_F(AdapterSession, TheStackLocalsGlobalsAndWatchesOfAStop) {
    Launch({{"stopOnEntry", true}});
    Request("setFunctionBreakpoints", {{"breakpoints", {{{"name", "add"}}}}});
    Request("configurationDone");
    Event("stopped");
    Request("continue", {{"threadId", 1}});
    ASSERT_EQ(Event("stopped")["body"]["reason"], "breakpoint");
    const Json frames = Request("stackTrace", {{"threadId", 1}})["body"]["stackFrames"];
    ASSERT_EQ(frames.size(), 2u) << frames.dump();
    EXPECT_EQ(frames[0]["name"], "add");
    EXPECT_EQ(frames[1]["name"], "main");
    EXPECT_EQ(frames[1]["line"], 49) << "the line of the call";

    // The test uses a frame's place in the stack as its id: 0 is add, the innermost, and 1 is
    // main, which called it.
    const Json scopes = Request("scopes", {{"frameId", 1}})["body"]["scopes"];
    ASSERT_EQ(scopes[0]["name"], "Locals");
    // Each level is opened with the reference found in the answer above it: scope, then variable,
    // then element. References hold while the target stays stopped, so nothing between these
    // requests may run it.
    const Json locals = Request("variables", {{"variablesReference", scopes[0]["variablesReference"]}});
    ASSERT_EQ(locals["body"]["variables"].size(), 1u) << locals.dump();
    EXPECT_EQ(locals["body"]["variables"][0]["name"], "i");
    EXPECT_EQ(locals["body"]["variables"][0]["value"], "0")
        << "a register local of an outer frame comes from the copy main pushed around the call, not the callee's "
           "registers";

    // Scopes are picked by position: 0 is Locals, 2 the globals and 3 the SFRs. A new scope placed
    // among them would shift these indexes.
    const Json globals = Request("variables", {{"variablesReference", scopes[2]["variablesReference"]}});
    // Both start as null and stay so if the loop finds no such name, which the assertions below
    // turn into a failure that prints the whole list.
    Json sums, declared;
    for (const Json& v : globals["body"]["variables"]) {
        if (v["name"] == "sums") sums = v;
        if (v["name"] == "sfr and sbit") declared = v;
        EXPECT_NE(v["name"], "P1") << "the header's sfr names wait behind one entry";
        EXPECT_NE(v["name"], "TI");
    }
    ASSERT_FALSE(declared.is_null()) << globals.dump();
    const Json sfrNames = Request("variables", {{"variablesReference", declared["variablesReference"]}});
    Json ti;
    for (const Json& v : sfrNames["body"]["variables"]) {
        if (v["name"] == "TI") ti = v;
        // The split is checked from both sides: sfr names stay out of the globals, and the
        // program's own variables stay out of this list.
        EXPECT_NE(v["name"], "sums");
    }
    EXPECT_EQ(ti.value("type", ""), "__bit") << sfrNames.dump();
    // The closed entry shows a count in place of a value, and it must agree with what opening it
    // gives: 3 variables would read "3 names".
    EXPECT_EQ(declared["value"], std::to_string(sfrNames["body"]["variables"].size()) + " names");
    ASSERT_FALSE(sums.is_null()) << globals.dump();
    // A reference of 0 means there is nothing to expand; an array needs one above 0 before its
    // elements can be asked for.
    ASSERT_GT(sums["variablesReference"].get<int>(), 0);
    const Json elements = Request("variables", {{"variablesReference", sums["variablesReference"]}});
    ASSERT_EQ(elements["body"]["variables"].size(), 8u);
    EXPECT_EQ(elements["body"]["variables"][2]["name"], "[2]");
    // The name is the short label in the tree, while evaluateName is a full expression that the
    // editor can put into a watch.
    EXPECT_EQ(elements["body"]["variables"][2]["evaluateName"], "sums[2]");

    ASSERT_EQ(scopes[3]["name"], "SFRs");
    // Marks the scope so that an editor leaves it closed and does not fetch it at each stop.
    EXPECT_TRUE(scopes[3]["expensive"]);
    const Json groups = Request("variables", {{"variablesReference", scopes[3]["variablesReference"]}});
    ASSERT_EQ(groups["body"]["variables"][0]["name"], "Ports");
    const Json ports =
        Request("variables", {{"variablesReference", groups["body"]["variables"][0]["variablesReference"]}});
    EXPECT_EQ(ports["body"]["variables"][1]["name"], "P1");
    // 90H is the address of P1 among the 8051's special function registers. The prefix keeps it
    // apart from address 90H of the other memory spaces.
    EXPECT_EQ(ports["body"]["variables"][1]["memoryReference"], "sfr:0x0090");

    const Json bit = Request("evaluate", {{"expression", "TI"}, {"context", "watch"}, {"frameId", 1}});
    EXPECT_TRUE(bit["success"]) << bit.dump();
    EXPECT_EQ(bit["body"]["type"], "__bit");
    // The expression breaks off after the operator. That has to give a failed response, not the
    // value of the part that could be read.
    const Json wrong = Request("evaluate", {{"expression", "total +"}, {"context", "hover"}});
    EXPECT_FALSE(wrong["success"]);
}

// The Locals of a frame, by name.
std::map<std::string, std::string> LocalsOf(int frameId, const std::function<Json(const std::string&, Json)>& request) {
    // The request function is passed in because this helper stands outside the fixture. It takes
    // the first scope to be Locals without checking the name.
    const Json scopes = request("scopes", {{"frameId", frameId}})["body"]["scopes"];
    std::map<std::string, std::string> values;
    const Json locals = request("variables", {{"variablesReference", scopes[0]["variablesReference"]}});
    // EXPECT and not ASSERT, as gtest's ASSERT macros return without a value and cannot be used in
    // a function that returns one.
    EXPECT_TRUE(locals["success"]) << locals.dump();
    for (const Json& v : locals["body"]["variables"]) {
        values[v["name"].get<std::string>()] = v["value"].get<std::string>();
    }
    return values;
}

// main -> level1 -> level2 of an sdcc program: outer frames' register
// locals from the pushes that saved them, stepOut's returned value in
// Locals with the caller's own registers after its pops, and the stack
// through printf in sdcc's library back to main.
TEST_F(AdapterSession, OuterFramesStepOutAndTheLibrary) {
    Launch({{"program", std::string(ZELKAR_TOOL_PROGRAMS) + "/frames.ihx"}, {"stopOnEntry", true}});
    const auto request = [this](const std::string& command, Json arguments) { return Request(command, arguments); };
    Request("setFunctionBreakpoints", {{"breakpoints", {{{"name", "level2"}}}}});
    Request("configurationDone");
    Event("stopped");
    // The second hit is wanted: level1 has then been round its loop once, so i is 1 and sum
    // already holds the 513 of the first round. At the first hit a lost register could pass for a
    // zero.
    for (int hit = 0; hit < 2; ++hit) {
        Request("continue", {{"threadId", 1}});
        ASSERT_EQ(Event("stopped")["body"]["reason"], "breakpoint");
    }
    Json frames = Request("stackTrace", {{"threadId", 1}})["body"]["stackFrames"];
    ASSERT_EQ(frames.size(), 3u) << frames.dump();
    EXPECT_EQ(frames[1]["name"], "level1");
    std::map<std::string, std::string> level1 = LocalsOf(1, request);
    EXPECT_EQ(level1["i"], "1");
    EXPECT_EQ(level1["sum"], "513");
    EXPECT_EQ(level1["x"], "3");
    // main's n cannot be recovered at this depth, and the value says so in place of a number. Were
    // n missing altogether, the map would give an empty string and the check would still fail.
    EXPECT_NE(LocalsOf(2, request)["n"].find("not known here"), std::string::npos);

    Request("stepOut", {{"threadId", 1}});
    ASSERT_EQ(Event("stopped")["body"]["reason"], "step");
    frames = Request("stackTrace", {{"threadId", 1}})["body"]["stackFrames"];
    EXPECT_EQ(frames[0]["name"], "level1");
    EXPECT_EQ(frames[0]["line"], 42) << "on the caller's next line";
    level1 = LocalsOf(0, request);
    EXPECT_EQ(level1["level2() returned"], "515");
    EXPECT_EQ(level1["sum"], "1028");
    EXPECT_EQ(level1["i"], "1");

    // This replaces the list of function breakpoints, so level2 is no longer one and the continue
    // runs on into the library.
    Request("setFunctionBreakpoints", {{"breakpoints", {{{"name", "putchar"}}}}});
    Request("continue", {{"threadId", 1}});
    ASSERT_EQ(Event("stopped")["body"]["reason"], "breakpoint");
    // count() looks without adding the name, which operator[] would do.
    EXPECT_EQ(LocalsOf(0, request).count("level2() returned"), 0u) << "only right after the stepOut";
    frames = Request("stackTrace", {{"threadId", 1}})["body"]["stackFrames"];
    // A space after each name lets whole names be searched for. "putchar " must come first, and "
    // _print_format printf main " must follow unbroken, while other library frames may stand
    // between the two.
    std::string names;
    for (const Json& frame : frames) names += frame["name"].get<std::string>() + " ";
    EXPECT_EQ(names.find("putchar "), 0u) << names;
    EXPECT_NE(names.find(" _print_format printf main "), std::string::npos) << names;
    EXPECT_EQ(frames.back()["line"], 58) << frames.dump();
}

// A condition is weighed by the adapter at each hit; a log point prints and
// lets the target go on.
TEST_F(AdapterSession, ConditionsAndLogPoints) {
    Launch({{"stopOnEntry", true}});
    Request(
        "setBreakpoints",
        {{"source", {{"path", "blinky.c"}}},
         {"breakpoints",
          {{{"line", 32}, {"condition", "total >= 60"}}, {{"line", 50}, {"logMessage", "total is {total}, i {i}"}}}}});
    Request("configurationDone");
    Event("stopped");
    Request("continue", {{"threadId", 1}});
    ASSERT_EQ(Event("stopped")["body"]["reason"], "breakpoint");
    EXPECT_EQ(Request("evaluate", {{"expression", "total"}, {"context", "watch"}})["body"]["result"], "60");
    const std::string output = AllOutput();
    std::size_t at = 0;
    for (const char* line : {"total is 0, i 0\n", "total is 10, i 1\n", "total is 30, i 2\n", "total is 60, i 3\n"}) {
        // Each search starts where the last line was found, so the lines must come in this order.
        // After a miss the position is npos, and the searches that follow miss too.
        at = output.find(line, at);
        EXPECT_NE(at, std::string::npos) << line << "in order in\n" << output;
    }
}

// Code memory takes a write; data memory's refusal is the driver's.
TEST_F(AdapterSession, WritesReachCodeMemoryOnly) {
    Launch({{"stopOnEntry", true}});
    Request("configurationDone");
    Event("stopped");
    // An address without a prefix is in code memory. Four base64 characters with one "=" hold two
    // bytes, hence the 2 in bytesWritten, and the same text must come back when read.
    const Json code = Request("writeMemory", {{"memoryReference", "0x7F00"}, {"data", "qlU="}});
    EXPECT_TRUE(code["success"]) << code.dump();
    EXPECT_EQ(code["body"]["bytesWritten"], 2);
    EXPECT_EQ(Request("readMemory", {{"memoryReference", "0x7F00"}, {"count", 2}})["body"]["data"], "qlU=");
    const Json data = Request("writeMemory", {{"memoryReference", "xdata:0x0001"}, {"data", "AQ=="}});
    EXPECT_FALSE(data["success"]);
    EXPECT_NE(data["message"].get<std::string>().find("cannot write data memory"), std::string::npos) << data.dump();
    // The driver's own words have to reach the console as well as the failed response, so that the
    // user sees the reason.
    EXPECT_NE(AllOutput().find("This probe cannot write data memory or registers."), std::string::npos);
    // The address is in code memory, which takes writes, so it is the text that is refused: a
    // space and "!" are not base64 characters.
    EXPECT_FALSE(Request("writeMemory", {{"memoryReference", "0x0000"}, {"data", "not base64!"}})["success"]);
}

// A restart starts the program over and stops at main again.
TEST_F(AdapterSession, RestartRunsFromTheResetAgain) {
    Launch();
    Request("configurationDone");
    ASSERT_EQ(Event("stopped")["body"]["reason"], "entry");
    // Steps off the first line of main, so that the target has somewhere to come back from.
    Request("next", {{"threadId", 1}});
    Event("stopped");
    // No second configurationDone is needed: the restart by itself leads to an entry stop.
    EXPECT_TRUE(Request("restart")["success"]);
    EXPECT_EQ(Event("stopped")["body"]["reason"], "entry");
    const Json frames = Request("stackTrace", {{"threadId", 1}})["body"]["stackFrames"];
    EXPECT_EQ(frames[0]["name"], "main");
    EXPECT_EQ(Request("evaluate", {{"expression", "total"}, {"context", "watch"}})["body"]["result"], "0");
}

// Debug information that cannot be read never stops the download: the
// session goes on at the level of addresses, and says why.
TEST_F(AdapterSession, AnUnreadableCdbLeavesTheDownloadAndTheSession) {
    Request("initialize", {{"adapterID", "zelkar"}});
    // "cdb" is given a directory while the program is a proper file, so reading the symbols fails
    // and flashing can still succeed. The launch must be answered with success all the same.
    const Json launched = Request("launch", {{"program", test::kSample}, {"cdb", ZELKAR_SAMPLE_DIR}});
    ASSERT_TRUE(launched["success"]) << launched.dump();
    const std::string output = AllOutput();
    EXPECT_NE(output.find("it is a folder; the session goes on without symbols"), std::string::npos) << output;
    EXPECT_NE(output.find("Flash Verify Done"), std::string::npos) << output;
    Request("configurationDone");  // no main to run to: it runs
    Request("pause", {{"threadId", 1}});
    EXPECT_EQ(Event("stopped")["body"]["reason"], "pause");
    const Json frames = Request("stackTrace", {{"threadId", 1}})["body"]["stackFrames"];
    // rfind with position 0 asks whether the text starts with "0x": without symbols a frame is
    // named by its address.
    EXPECT_EQ(frames[0]["name"].get<std::string>().rfind("0x", 0), 0u) << frames.dump();
}

TEST_F(AdapterSession, MistakesGetErrorResponses) {
    struct Case {
        std::string message;
        std::string error;
    } const cases[] = {
        {"not json", "a message that is not JSON"},
        {R"({"type":"event","event":"x"})", "a message that is not a request"},
        {R"({"seq":1,"type":"request","command":"frobnicate"})", "zelkar does not know the request \"frobnicate\""},
        {R"({"seq":2,"type":"request","command":"stackTrace"})", "no session yet: launch or attach first"},
        {R"({"seq":3,"type":"request","command":"launch","arguments":{}})", "\"program\" names no Intel HEX file"},
        {R"({"seq":4,"type":"request","command":"launch","arguments":{"program":"x.hex","probe":"jtag"}})",
         "\"probe\" is \"sim\" or \"usb\", not \"jtag\""},
    };
    // All cases go to one adapter in turn, and none may open a session: the stackTrace case
    // expects that there is none.
    for (const Case& c : cases) {
        adapter->Handle(c.message);
        // Even text that is not JSON, or an event in place of a request, is answered with a
        // response, so the same wait serves each case.
        const Json response = WaitFor([](const Json& m) { return m["type"] == "response"; });
        EXPECT_FALSE(response["success"]) << c.message;
        EXPECT_NE(response["message"].get<std::string>().find(c.error), std::string::npos)
            << c.message << " got " << response["message"];
    }
}

const std::string kPrograms = ZELKAR_TOOL_PROGRAMS;

// The line of left_out.c whose comment has "LINE-MARK " + mark.
int LeftOutLine(const std::string& mark) {
    // Finding the line by a mark in its comment keeps the breakpoint right when the source is
    // edited. The first line that contains the text wins, so no mark may be the beginning of a
    // later one.
    std::ifstream in(std::string(ZELKAR_DEBUG_INFO_SOURCES) + "/left_out.c");
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (text.find("LINE-MARK " + mark) != std::string::npos) return line;
    }
    ADD_FAILURE() << "no LINE-MARK " << mark;
    return 0;
}

// A fresh folder for the files of one test.
std::filesystem::path TestFolder() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder carries the test's name, so tests running side by side do not share one.
    const auto path = std::filesystem::path(::testing::TempDir()) / (std::string("zelkar_dap_") + test->name());
    // Clears what a run that broke off may have left: copy_file fails when its target is already
    // there.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

Json VariableNamed(const Json& variables, const std::string& name) {
    for (const Json& v : variables) {
        if (v["name"] == name) return v;
    }
    // A null Json stands for "no such variable"; callers ask is_null() before they use the result,
    // or to show that a name is absent.
    return Json();
}

// sdcc 4.2 writes no records for a leaf function's locals and no address
// for a relocatable bit: the Locals scope has them from sdcc's listings,
// and the one that lives nowhere says so; the compiler's strings are no
// globals.
TEST_F(AdapterSession, LocalsAndBitsTheCdbLeavesOutComeFromSdccsListings) {
    Launch({{"program", kPrograms + "/left_out.ihx"}, {"stopOnEntry", true}});
    Request("setBreakpoints",
            {{"source", {{"path", "left_out.c"}}}, {"breakpoints", {{{"line", LeftOutLine("leaf3 stop")}}}}});
    Request("configurationDone");
    Event("stopped");
    Request("continue", {{"threadId", 1}});
    ASSERT_EQ(Event("stopped")["body"]["reason"], "breakpoint");
    Request("continue", {{"threadId", 1}});
    ASSERT_EQ(Event("stopped")["body"]["reason"], "breakpoint");  // leaf3(8, 2, 5)
    Request("stackTrace", {{"threadId", 1}});
    const Json scopes = Request("scopes", {{"frameId", 0}})["body"]["scopes"];
    ASSERT_EQ(scopes[0]["name"], "Locals");
    const Json locals =
        Request("variables", {{"variablesReference", scopes[0]["variablesReference"]}})["body"]["variables"];
    const struct {
        const char* name;
        const char* value;
    } cases[] = {{"a", "8"}, {"b", "2"}, {"c", "5"}};
    for (const auto& c : cases) {
        const Json local = VariableNamed(locals, c.name);
        ASSERT_FALSE(local.is_null()) << c.name << " not in " << locals.dump();
        EXPECT_EQ(local["value"], c.value) << c.name;
        EXPECT_EQ(local["type"], "unsigned char") << c.name << ": the parameter's type, from the function's header";
    }
    // The variable must still be listed although it has no place to be read from; its value is
    // then a sentence and not a number.
    const Json r = VariableNamed(locals, "r");
    ASSERT_FALSE(r.is_null()) << locals.dump();
    EXPECT_NE(r["value"].get<std::string>().find("sdcc gave it no register or memory"), std::string::npos) << r.dump();

    for (const auto& [bit, value] : {std::pair{"ready", "1"}, std::pair{"quiet", "1"}, std::pair{"spare", "0"}}) {
        const Json shown = Request("evaluate", {{"expression", bit}, {"context", "watch"}});
        EXPECT_EQ(shown["body"]["result"], value) << bit << ": " << shown.dump();
    }
    const Json str = Request("evaluate", {{"expression", "__str_0"}, {"context", "watch"}});
    EXPECT_FALSE(str["success"]) << str.dump();
    const Json globals =
        Request("variables", {{"variablesReference", scopes[2]["variablesReference"]}})["body"]["variables"];
    // Finding "ready" shows that the list was really filled, so the absence of the two strings
    // below means something.
    EXPECT_FALSE(VariableNamed(globals, "ready").is_null()) << globals.dump();
    EXPECT_TRUE(VariableNamed(globals, "__str_0").is_null()) << globals.dump();
    EXPECT_TRUE(VariableNamed(globals, "__str_1").is_null()) << globals.dump();
}

// A launch with the .map alone: a static function's breakpoint by its map
// name, globals of unknown type with their bytes.
TEST_F(AdapterSession, WithTheMapAloneStaticFunctionsAndBytesAreThere) {
    const std::filesystem::path folder = TestFolder();
    // Just these two files are copied, so that the .cdb and the listings beside the original are
    // not there to be found.
    for (const char* extension : {".ihx", ".map"}) {
        std::filesystem::copy_file(kPrograms + "/left_out" + extension, folder / (std::string("left_out") + extension));
    }
    Launch({{"program", (folder / "left_out.ihx").string()}, {"stopOnEntry", true}});
    const Json set = Request("setFunctionBreakpoints", {{"breakpoints", {{{"name", "level2"}}}}});
    ASSERT_EQ(set["body"]["breakpoints"][0]["verified"], true) << set.dump();
    Request("configurationDone");
    Event("stopped");
    Request("continue", {{"threadId", 1}});
    ASSERT_EQ(Event("stopped")["body"]["reason"], "breakpoint");
    const Json frames = Request("stackTrace", {{"threadId", 1}})["body"]["stackFrames"];
    EXPECT_EQ(frames[0]["name"], "level2") << frames.dump();
    const Json ticks = Request("evaluate", {{"expression", "ticks"}, {"context", "watch"}});
    // The bytes stand in memory order, low byte first: 0x01 + 0x02 * 256 = 513. Without a type
    // they are shown as bytes and not joined into a number.
    EXPECT_EQ(ticks["body"]["result"], "{0x01, 0x02}") << ticks.dump();  // 513
    EXPECT_EQ(ticks["body"]["type"], "type unknown") << ticks.dump();
    // An assertion that fails above returns before this line; the folder is then cleared by
    // TestFolder in the next run.
    std::filesystem::remove_all(folder);
}

// A launch naming another program's .cdb: a Debug Console line says so,
// and no breakpoint is placed by it.
TEST_F(AdapterSession, AnotherProgramsCdbIsSaidAndNotUsed) {
    Launch({{"program", kPrograms + "/left_out.ihx"}, {"cdb", kPrograms + "/nested_calls.cdb"}});
    EXPECT_NE(AllOutput().find("zelkar: warning: nested_calls.cdb does not belong to left_out.ihx: "),
              std::string::npos)
        << AllOutput();
    // The path is that of the other program's source. Its line table would give an address, but
    // one that means something else in left_out.ihx, so the breakpoint must stay unverified.
    const Json set =
        Request("setBreakpoints", {{"source", {{"path", "nested_calls.c"}}}, {"breakpoints", {{{"line", 25}}}}});
    EXPECT_EQ(set["body"]["breakpoints"][0]["verified"], false) << set.dump();
    // The same by function name, which is looked up another way than a source line.
    const Json byName = Request("setFunctionBreakpoints", {{"breakpoints", {{{"name", "twice"}}}}});
    EXPECT_EQ(byName["body"]["breakpoints"][0]["verified"], false) << byName.dump();
}

}  // namespace
}  // namespace zelkar::dap
