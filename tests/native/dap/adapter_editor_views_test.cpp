// What an editor's views make of the adapter's answers, as VS Code asks:
// the Disassembly view's windows around the current instruction, the Watch
// view's and the hover's failures, the Debug Console's expressions and
// commands, the Memory view's references, and what a launch says about
// what it did not find.
#include <filesystem>
#include <regex>

#include "adapter_fixture.h"

namespace zelkar::dap {
namespace {

using test::AdapterSession;

class EditorViews : public AdapterSession {
protected:
    // Launched and stopped at main.
    void StopAtMain(Json extra = Json::object()) {
        Launch(std::move(extra));
        ASSERT_TRUE(Request("configurationDone")["success"]);
        ASSERT_EQ(Event("stopped")["body"]["reason"], "entry");
    }
    // Stopped on line 52, after the loop that sums the table.
    void StopAfterTheSums() {
        Launch({{"stopOnEntry", true}});
        Request("setBreakpoints", {{"source", {{"path", "blinky.c"}}}, {"breakpoints", {{{"line", 52}}}}});
        Request("configurationDone");
        ASSERT_EQ(Event("stopped")["body"]["reason"], "entry");
        Request("continue", {{"threadId", 1}});
        ASSERT_EQ(Event("stopped")["body"]["reason"], "breakpoint");
    }
    std::string Pc() {
        return Request("stackTrace", {{"threadId", 1}})["body"]["stackFrames"][0]["instructionPointerReference"];
    }
    std::size_t Sent() {
        std::lock_guard lock(mutex);
        return messages.size();
    }
    // The index of the first message from `from` on that matches; npos when none does.
    template <typename Match>
    std::size_t IndexOf(Match match, std::size_t from = 0) {
        std::lock_guard lock(mutex);
        for (std::size_t i = from; i < messages.size(); ++i) {
            if (match(messages[i])) return i;
        }
        return std::string::npos;
    }
};

// An entry's address read as VS Code reads it (JavaScript's BigInt): "0x"
// and hex digits, or a decimal number with its sign; it drops any other.
long long AddressOf(const Json& instruction) {
    const std::string text = instruction["address"].get<std::string>();
    static const std::regex readable("0x[0-9A-Fa-f]+|-?[0-9]+");
    EXPECT_TRUE(std::regex_match(text, readable)) << "VS Code cannot read the address of " << instruction;
    return std::stoll(text, nullptr, text.rfind("0x", 0) == 0 ? 16 : 10);
}

// instructionOffset counts instructions from the reference (plus offset
// bytes), negative ones before it: the entry asked for stands where VS Code
// draws it. The entries follow each other byte for byte, padding before 0
// and past the end of code memory is marked invalid, and no address comes
// twice.
TEST_F(EditorViews, DisassemblyWindowsStandWhereTheProtocolCountsThem) {
    StopAtMain();
    const std::string pc = Pc();
    const Json add = Request("setFunctionBreakpoints", {{"breakpoints", {{{"name", "add"}}}}});
    const std::string addStart = add["body"]["breakpoints"][0]["instructionReference"];
    struct Case {
        std::string name, reference;
        long long offset, instructionOffset, count;
        std::size_t at;       // the entry whose address is known
        std::string address;  // its address
    } const cases[] = {
        {"VS Code's first window, the PC in its middle", pc, 0, -50, 100, 50, pc},
        {"the window VS Code opens its view with, reaching before 0", pc, 0, -200, 400, 200, pc},
        {"from a function's first instruction back", addStart, 0, -3, 6, 3, addStart},
        {"one instruction on, past LJMP", "0x0000", 0, 1, 1, 0, "0x0003"},
        {"three bytes on", "0x0000", 3, 0, 1, 0, "0x0003"},
        {"before the reset vector", "0x0000", 0, -2, 3, 2, "0x0000"},
        {"at the end of code memory", "0xFFFE", 0, 0, 4, 0, "0xFFFE"},
        {"forward from the PC", pc, 0, 0, 10, 0, pc},
    };
    for (const Case& c : cases) {
        const Json answer = Request("disassemble", {{"memoryReference", c.reference},
                                                    {"offset", c.offset},
                                                    {"instructionOffset", c.instructionOffset},
                                                    {"instructionCount", c.count},
                                                    {"resolveSymbols", true}});
        ASSERT_TRUE(answer["success"]) << c.name << ": " << answer.dump();
        const Json& entries = answer["body"]["instructions"];
        ASSERT_EQ(entries.size(), static_cast<std::size_t>(c.count)) << c.name;
        EXPECT_EQ(entries[c.at]["address"], c.address) << c.name << ": " << entries.dump();
        EXPECT_FALSE(entries[c.at].contains("presentationHint")) << c.name;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Json& entry = entries[i];
            const long long address = AddressOf(entry);
            const bool inCode = address >= 0 && address <= 0xFFFF;
            EXPECT_EQ(entry.value("presentationHint", "") == "invalid", !inCode) << c.name << ": " << entry;
            if (i + 1 == entries.size()) continue;
            const long long next = AddressOf(entries[i + 1]);
            const long long bytes =
                inCode ? static_cast<long long>(entry["instructionBytes"].get<std::string>().size() + 1) / 3 : 1;
            EXPECT_EQ(next, address + bytes) << c.name << ": entry " << i << " " << entry << " then " << entries[i + 1];
        }
    }
    // The Disassembly view's breakpoint on a row: offset bytes from its reference.
    const Json placed =
        Request("setInstructionBreakpoints", {{"breakpoints", {{{"instructionReference", addStart}, {"offset", 0}}}}});
    EXPECT_EQ(placed["body"]["breakpoints"][0]["instructionReference"], addStart);
}

// VS Code raises a notification for an error with showUser; a watch that
// cannot be read, a hover over a name without a value and a failing console
// command are shown where they were asked for. A launch that cannot go is
// the user's to act on.
TEST_F(EditorViews, FailedEvaluationsAreNoNotifications) {
    const Json refusedLaunch = Request("launch", Json::object());
    EXPECT_TRUE(refusedLaunch["body"]["error"]["showUser"]) << refusedLaunch.dump();
    StopAtMain();
    struct Case {
        std::string expression, context;
    } const cases[] = {
        {"no_such_name", "hover"}, {"total +", "watch"}, {"> x nowhere 0", "repl"},
        {"> frobnicate", "repl"},  {"sums[", "repl"},
    };
    for (const Case& c : cases) {
        const Json answer = Request("evaluate", {{"expression", c.expression}, {"context", c.context}});
        EXPECT_FALSE(answer["success"]) << c.expression;
        EXPECT_FALSE(answer["message"].get<std::string>().empty()) << c.expression;
        EXPECT_FALSE(answer["body"]["error"]["showUser"]) << c.context << " " << c.expression << ": " << answer.dump();
    }
}

// The Debug Console evaluates C as the Watch view does; zelkar's commands
// follow ">", as the launch's first output and the console's help say.
TEST_F(EditorViews, TheConsoleEvaluatesCAndTakesCommandsAfterTheMark) {
    StopAfterTheSums();
    {
        std::lock_guard lock(mutex);
        const auto first = std::find_if(messages.begin(), messages.end(),
                                        [](const Json& m) { return m.value("event", "") == "output"; });
        ASSERT_NE(first, messages.end());
        EXPECT_NE((*first)["body"]["output"].get<std::string>().find("typed after \">\""), std::string::npos) << *first;
    }
    for (const char* expression : {"total", "sums[2]", "total * 2 + blinks", "greeting"}) {
        const Json typed = Request("evaluate", {{"expression", expression}, {"context", "repl"}, {"frameId", 0}});
        const Json watched = Request("evaluate", {{"expression", expression}, {"context", "watch"}, {"frameId", 0}});
        ASSERT_TRUE(typed["success"]) << expression << ": " << typed.dump();
        EXPECT_EQ(typed["body"]["result"], watched["body"]["result"]) << expression;
    }
    EXPECT_EQ(Request("evaluate", {{"expression", "total"}, {"context", "repl"}})["body"]["result"], "280");

    const Json dump = Request("evaluate", {{"expression", "> x code 0 3"}, {"context", "repl"}});
    ASSERT_TRUE(dump["success"]) << dump.dump();
    const std::string shown = dump["body"]["result"];
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.back(), '\n') << "a result ends without a line end";
    const Json help = Request("evaluate", {{"expression", ">help"}, {"context", "repl"}});
    EXPECT_NE(help["body"]["result"].get<std::string>().find("typed after \">\""), std::string::npos) << help.dump();
    const Json bare = Request("evaluate", {{"expression", "next"}, {"context", "repl"}});
    EXPECT_FALSE(bare["success"]);
    EXPECT_NE(bare["message"].get<std::string>().find("typed after \">\""), std::string::npos) << bare.dump();
}

// A console run ends as continue does: the chip's output of the run, the
// command's own report, then the stop.
TEST_F(EditorViews, AConsoleGoForATimeEndsWithItsOutputThenAStop) {
    StopAtMain();
    const std::size_t from = Sent();
    ASSERT_TRUE(Request("evaluate", {{"expression", "> go for 500"}, {"context", "repl"}})["success"]);
    ASSERT_FALSE(Event("stopped").is_null());
    const std::size_t stop = IndexOf([](const Json& m) { return m.value("event", "") == "stopped"; }, from);
    const std::size_t serial = IndexOf([](const Json& m) {
        return m.value("event", "") == "output" &&
               m["body"]["output"].get<std::string>().find("Hello from Zelkar") != std::string::npos;
    });
    EXPECT_LT(serial, stop) << "the run's serial output before its stop";
    const Json frames = Request("stackTrace", {{"threadId", 1}})["body"]["stackFrames"];
    EXPECT_NE(frames[0]["line"], 46) << "the views follow the target: " << frames.dump();
}

// The chip's output before a log point is delivered before the log point's.
TEST_F(EditorViews, SerialOutputComesBeforeTheLogPointsAfterIt) {
    Launch({{"stopOnEntry", true}});
    Request("setBreakpoints", {{"source", {{"path", "blinky.c"}}},
                               {"breakpoints", {{{"line", 50}, {"logMessage", "total is {total}"}}, {{"line", 52}}}}});
    Request("configurationDone");
    ASSERT_EQ(Event("stopped")["body"]["reason"], "entry");
    Request("continue", {{"threadId", 1}});
    ASSERT_EQ(Event("stopped")["body"]["reason"], "breakpoint");
    const std::string output = AllOutput();
    const std::size_t greeting = output.find("Hello from Zelkar\n");
    ASSERT_NE(greeting, std::string::npos) << output;
    EXPECT_LT(greeting, output.find("total is 0\n")) << output;
}

// Variables, watches and evaluations in memory carry the reference the
// Memory view reads them by; computed values and bits do not.
TEST_F(EditorViews, ValuesInMemoryCarryTheirMemoryReference) {
    StopAfterTheSums();
    const Json globals = Request("variables", {{"variablesReference", 2}});
    Json total, sums;
    for (const Json& v : globals["body"]["variables"]) {
        if (v["name"] == "total") total = v;
        if (v["name"] == "sums") sums = v;
    }
    ASSERT_FALSE(total.is_null()) << globals.dump();
    ASSERT_TRUE(total.contains("memoryReference")) << total;
    EXPECT_EQ(sums.value("memoryReference", "").rfind("xdata:0x", 0), 0u) << sums;
    const Json read = Request("readMemory", {{"memoryReference", total["memoryReference"]}, {"count", 2}});
    EXPECT_EQ(read["body"]["data"], "GAE=") << "280, low byte first: " << read.dump();

    const Json watched = Request("evaluate", {{"expression", "sums[2]"}, {"context", "watch"}});
    EXPECT_TRUE(watched["body"].contains("memoryReference")) << watched.dump();
    const Json elements = Request("variables", {{"variablesReference", sums["variablesReference"]}});
    EXPECT_EQ(elements["body"]["variables"][2].value("memoryReference", ""), watched["body"]["memoryReference"]);
    for (const char* computed : {"total * 2", "TI"}) {
        const Json value = Request("evaluate", {{"expression", computed}, {"context", "watch"}});
        ASSERT_TRUE(value["success"]) << computed;
        EXPECT_FALSE(value["body"].contains("memoryReference")) << computed << ": " << value.dump();
    }
}

// A program without a .cdb beside it: the launch says where it looked, the
// breakpoints why they are unverified, and runToMain that it has no main.
TEST_F(EditorViews, NoDebugInformationIsSaidWithWhereItWasLookedFor) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("zelkar-no-cdb-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(folder);
    const auto program = folder / "blinky.ihx";
    std::filesystem::copy_file(test::kSample, program, std::filesystem::copy_options::overwrite_existing);
    Request("initialize", {{"adapterID", "zelkar"}});
    ASSERT_TRUE(Request("launch", {{"program", program.string()}})["success"]);
    const std::string said = AllOutput();
    EXPECT_NE(said.find("no debug information"), std::string::npos) << said;
    EXPECT_NE(said.find((folder / "blinky.cdb").string()), std::string::npos) << said;
    const Json lines =
        Request("setBreakpoints", {{"source", {{"path", "blinky.c"}}}, {"breakpoints", {{{"line", 32}}}}});
    EXPECT_NE(lines["body"]["breakpoints"][0].value("message", "").find("no debug information"), std::string::npos)
        << lines.dump();
    const Json functions = Request("setFunctionBreakpoints", {{"breakpoints", {{{"name", "add"}}}}});
    EXPECT_NE(functions["body"]["breakpoints"][0].value("message", "").find("no debug information"), std::string::npos)
        << functions.dump();
    Request("configurationDone");
    EXPECT_FALSE(WaitFor([](const Json& m) {
                     return m.value("event", "") == "output" &&
                            m["body"]["output"].get<std::string>().find("no main to run to") != std::string::npos;
                 }).is_null())
        << AllOutput();
    Request("disconnect");
    std::filesystem::remove_all(folder);
}

// The end of the session is said only for a launch that began one.
TEST_F(EditorViews, TheSessionsEndIsSaidOnlyAfterALaunch) {
    Request("initialize", {{"adapterID", "zelkar"}});
    const std::string notHex = std::filesystem::path(test::kSample).replace_extension(".cdb").string();
    const Json failed = Request("launch", {{"program", notHex}});
    ASSERT_FALSE(failed["success"]) << failed.dump();
    EXPECT_EQ(AllOutput().find("ended"), std::string::npos) << AllOutput();
    StopAtMain();
    Request("disconnect");
    EXPECT_NE(AllOutput().find("Debug session ended"), std::string::npos) << AllOutput();
}

}  // namespace
}  // namespace zelkar::dap
