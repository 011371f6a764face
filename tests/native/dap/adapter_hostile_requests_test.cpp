// Requests no editor should send, as hostile testing sent them: malformed
// messages, ids the session never gave out, numbers at and past their
// limits. Each is answered (an error where it cannot be served) and the
// session goes on.
#include "adapter_fixture.h"

namespace zelkar::dap {
namespace {

// Feeds the adapter requests with wrong types, unknown ids and extreme numbers, and checks that
// each gets a fitting answer while the session stays usable. Raw and RawRequest pass JSON as
// literal text where the exact spelling of a number matters; the inherited Request serves the
// rest. Most tests walk a table of inputs paired with a fragment of the expected message. Tests
// that need a halted target call StopAtMain first, and several end with an ordinary request to
// show that nothing was disturbed.
class HostileRequests : public test::AdapterSession {
protected:
    // Sends a message as the client wrote it, not as nlohmann would write
    // it (2^64 and 1e300 must reach the adapter as typed), and returns the
    // first response after it.
    Json Raw(const std::string& text) {
        adapter->Handle(text);
        // Takes the next response whatever its request_seq, since a malformed request may have no
        // usable seq to match. This holds only while no earlier response is left unread, which is
        // so because Request and Raw each consume their own.
        return WaitFor([](const Json& m) { return m["type"] == "response"; });
    }
    // A request with these arguments as JSON text.
    Json RawRequest(const std::string& command, const std::string& arguments) {
        // The arguments are pasted in unparsed, so the caller has to supply a complete JSON value.
        // The seq comes from the same counter as Request, which keeps the numbers of both
        // distinct.
        return Raw(R"({"seq":)" + std::to_string(nextSeq++) + R"(,"type":"request","command":")" + command +
                   R"(","arguments":)" + arguments + "}");
    }
    void StopAtMain() {
        Launch();
        ASSERT_TRUE(Request("configurationDone")["success"]);
        // The stop has to arrive after the configurationDone response; had it come earlier,
        // Request would have moved the cursor past it and this wait would time out.
        ASSERT_EQ(Event("stopped")["body"]["reason"], "entry");
    }
    // A response without a message gives an empty text, so the search for the expected fragment
    // fails as a normal expectation instead of throwing.
    static std::string Message(const Json& response) { return response.value("message", ""); }
};

// The error path read "seq", "command" and "type" as the types it expected,
// and nlohmann's type_error ended the process.
TEST_F(HostileRequests, MalformedMessagesGetErrorsAndTheSessionGoesOn) {
    // Some rows break several fields at once and so fix the order of the checks: with seq "x",
    // type {} and command [] the complaint is about the type, so the type is judged before the
    // other two. The options row has 201 characters, one more than the limit named in its error.
    struct Case {
        std::string message;
        std::string error;
    } const cases[] = {
        {R"({"seq":"7","type":"request","command":"threads"})", "its \"seq\" is not a whole number"},
        {R"({"seq":null,"type":"request","command":"threads"})", "its \"seq\" is not a whole number"},
        {R"({"seq":{"a":1},"type":"request","command":"threads"})", "its \"seq\" is not a whole number"},
        {R"({"seq":1.5,"type":"request","command":"threads"})", "its \"seq\" is not a whole number"},
        {R"({"seq":1,"type":"request","command":5})", "its \"command\" is not a text"},
        {R"({"seq":1,"type":"request","command":null})", "its \"command\" is not a text"},
        {R"({"seq":1,"type":"request"})", "its \"command\" is not a text"},
        {R"({"seq":1,"type":7,"command":"threads"})", "its \"type\" is not \"request\""},
        {R"({"seq":1,"type":["request"],"command":"threads"})", "its \"type\" is not \"request\""},
        {R"({"seq":1,"type":null,"command":5})", "its \"type\" is not \"request\""},
        {R"({"seq":"x","type":{},"command":[]})", "its \"type\" is not \"request\""},
        {R"([1,2,3])", "a message that is not a JSON object"},
        {R"("request")", "a message that is not a JSON object"},
        {R"({"seq":1,"type":"request","command":"initialize","arguments":3})", "\"arguments\" is an object, not 3"},
        {R"({"seq":1,"type":"request","command":"initialize","arguments":{"linesStartAt1":"no"}})",
         "\"linesStartAt1\" is true or false, not \"no\""},
        {R"({"seq":1,"type":"request","command":"launch","arguments":{"program":"x.ihx","options":")" +
             std::string(201, 'S') + R"("}})",
         "\"options\" is longer than 200 characters"},
    };
    for (const Case& c : cases) {
        const Json response = Raw(c.message);
        // A null here means the wait ran out. The test must stop at that point, because looking up
        // a key in a constant null Json throws.
        ASSERT_FALSE(response.is_null()) << "no answer to " << c.message;
        EXPECT_FALSE(response["success"]) << c.message;
        // Even when the request's own seq was a text, null or an object, the answer has to carry a
        // whole number, so that a client can still parse it.
        EXPECT_TRUE(response["request_seq"].is_number_integer()) << response.dump();
        EXPECT_NE(Message(response).find(c.error), std::string::npos) << c.message << "\ngot " << response.dump();
    }
    // Still serving: a whole session follows.
    StopAtMain();
    // The raw messages above did not advance nextSeq, so this session reuses seq 1. That does no
    // harm, because the cursor already stands behind the old answers.
    EXPECT_EQ(Request("stackTrace", {{"threadId", 1}})["body"]["stackFrames"][0]["name"], "main");
}

// A seq past 32 bits is echoed as it came, not cut to 0.
TEST_F(HostileRequests, AnySeqIsEchoedWhole) {
    // The values are 2^40, the largest signed and the largest unsigned 64-bit number, and a
    // negative one. No single 64-bit integer type holds them all, so the adapter has to keep the
    // number as it was parsed. The threads request is used because it is answered without a
    // launch.
    for (const char* seq : {"1099511627776", "9223372036854775807", "18446744073709551615", "-5"}) {
        const Json response = Raw(std::string(R"({"seq":)") + seq + R"(,"type":"request","command":"threads"})");
        EXPECT_TRUE(response["success"]) << response.dump();
        // Compared as text, so a detour through floating point would show: 18446744073709551615
        // would come back rounded and in exponent form.
        EXPECT_EQ(response["request_seq"].dump(), seq);
    }
}

// Threads, frames and variables references the session never gave out were
// answered as if they were the one thread, the top frame or an empty scope.
TEST_F(HostileRequests, IdsThatDoNotExistAreRefused) {
    StopAtMain();
    // At this stop the valid ids are thread 1 and frame 0, and the rows sit on both sides of them,
    // such as threads 0 and 2. The text "1" is refused although it spells a valid thread, so ids
    // are not converted from strings. A reference built as 1000 + 12345 must be named in the error
    // as 13345, the number the client sent.
    struct Case {
        std::string command;
        Json arguments;
        std::string error;
    } const cases[] = {
        {"stackTrace", {{"threadId", 2}}, "no thread 2: the 8051 has one, thread 1"},
        {"stackTrace", {{"threadId", "1"}}, "\"threadId\" is a whole number"},
        {"stackTrace", Json::object(), "\"threadId\" is missing"},
        {"continue", {{"threadId", 7}}, "no thread 7"},
        {"next", {{"threadId", 99}}, "no thread 99"},
        {"stepIn", {{"threadId", 0}}, "no thread 0"},
        {"stepOut", {{"threadId", -1}}, "no thread -1"},
        {"pause", {{"threadId", 2}}, "no thread 2"},
        {"scopes", {{"frameId", 12345}}, "no frame 12345 at this stop: its stack has 1 frame"},
        {"scopes", {{"frameId", -1}}, "no frame -1"},
        {"scopes", Json::object(), "\"frameId\" is missing"},
        {"variables", {{"variablesReference", 999}}, "no variables reference 999"},
        {"variables", {{"variablesReference", 0}}, "no variables reference 0"},
        {"variables", {{"variablesReference", 1000 + 12345}}, "no variables reference 13345"},
        {"variables", {{"variablesReference", 100000 + 50}}, "no variables reference 100050"},
        {"variables", {{"variablesReference", 1.5}}, "\"variablesReference\" is a whole number"},
        {"evaluate", {{"expression", "total"}, {"context", "watch"}, {"frameId", 42}}, "no frame 42"},
        {"evaluate", {{"expression", "total"}, {"context", "hover"}, {"frameId", -1}}, "no frame -1"},
    };
    for (const Case& c : cases) {
        const Json response = Request(c.command, c.arguments);
        ASSERT_FALSE(response.is_null()) << "no answer to " << c.command << " " << c.arguments.dump();
        EXPECT_FALSE(response["success"]) << c.command << " " << c.arguments.dump() << "\ngot " << response.dump();
        EXPECT_NE(Message(response).find(c.error), std::string::npos)
            << c.command << " " << c.arguments.dump() << "\ngot " << response.dump();
    }
    // None of the refused runs went: the target is still stopped at main.
    const Json trace = Request("stackTrace", {{"threadId", 1}});
    EXPECT_TRUE(trace["success"]) << trace.dump();
    EXPECT_EQ(trace["body"]["stackFrames"][0]["name"], "main");
    // Frame 0 is accepted at the same stop, which shows that the refusals above came from the ids
    // and not from the state of the target.
    EXPECT_TRUE(Request("scopes", {{"frameId", 0}})["success"]);
}

// Lines and offsets that are no line or leave code memory: each such
// breakpoint is answered unverified with why, the others are set.
TEST_F(HostileRequests, BreakpointNumbersPastTheirLimits) {
    Launch({{"stopOnEntry", true}});
    struct Case {
        std::string line;
        bool verified;
    } const cases[] = {
        {"18446744073709551616", false},
        {"1e300", false},
        {"1.5", false},
        {"true", false},
        {"-1", false},
        {"0", false},
        {"4294967306", false},
        {"\"32\"", false},
        {"null", false},
        {"32", true},
    };
    std::string list;
    // Puts a comma before each entry but the first, giving {"line":1.5},{"line":true} and so on in
    // table order.
    for (const Case& c : cases) list += std::string(list.empty() ? "" : ",") + R"({"line":)" + c.line + "}";
    const Json set = RawRequest("setBreakpoints", R"({"source":{"path":"blinky.c"},"breakpoints":[)" + list + "]}");
    // The request as a whole succeeds although nine of its ten breakpoints are bad; the failure is
    // reported per breakpoint.
    ASSERT_TRUE(set["success"]) << set.dump();
    const Json& answered = set["body"]["breakpoints"];
    // Answers are matched to requests by position, so a refused entry must keep its place in the
    // list. The size is asserted first because the loop indexes both lists.
    ASSERT_EQ(answered.size(), std::size(cases)) << set.dump();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(answered[i]["verified"], cases[i].verified) << "line " << cases[i].line << ": " << answered[i];
        if (!cases[i].verified) {
            EXPECT_NE(answered[i].value("message", "").find("\"line\""), std::string::npos)
                << "line " << cases[i].line << ": " << answered[i];
            // A refused breakpoint must not name a line, or the client could take it for the place
            // where the breakpoint was put.
            EXPECT_FALSE(answered[i].contains("line")) << "line " << cases[i].line << ": " << answered[i];
        }
    }
    EXPECT_EQ(answered.back()["line"], 32);

    // Worked from 0x0040, which is 64: an offset of -65 lands at -1, just below code memory, and 4
    // lands at 0x0044. From 0xFFFF, an offset of 1 gives 0x10000, the first address past the end.
    // 2147483648 is one more than a signed 32-bit integer holds.
    const Json instructions =
        RawRequest("setInstructionBreakpoints",
                   R"({"breakpoints":[{"instructionReference":"0x0040","offset":2147483648},)"
                   R"({"instructionReference":"0x0040","offset":-65},{"instructionReference":"0x0040","offset":1.5},)"
                   R"({"instructionReference":"0xFFFF","offset":1},{"instructionReference":"0x0040","offset":4}]})");
    ASSERT_TRUE(instructions["success"]) << instructions.dump();
    const Json& placed = instructions["body"]["breakpoints"];
    ASSERT_EQ(placed.size(), 5u) << instructions.dump();
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(placed[i]["verified"]) << placed[i];
        // Cut to 16 bits, 2^31 would add nothing and leave 0x0040, and -1 would become 0xFFFF;
        // both look like real addresses, so the field has to be absent.
        EXPECT_FALSE(placed[i].contains("instructionReference")) << "wrapped into code memory: " << placed[i];
    }
    EXPECT_NE(placed[0].value("message", "").find("outside code memory"), std::string::npos) << placed[0];
    EXPECT_NE(placed[2].value("message", "").find("\"offset\" is a whole number"), std::string::npos) << placed[2];
    EXPECT_TRUE(placed[4]["verified"]) << placed[4];
    EXPECT_EQ(placed[4]["instructionReference"], "0x0044");
}

// Counts and offsets as large as a client can write: disassembly is clipped
// to what code memory holds (it grew without end), and reads and writes
// never take a number that is not a whole one.
TEST_F(HostileRequests, MemoryCountsAndDataPastTheirLimits) {
    StopAtMain();
    // Asks for 2^31 instructions from address 0. An instruction takes at least one byte, so
    // 0x10000 entries are enough for the whole of code memory.
    const Json huge = RawRequest("disassemble", R"({"memoryReference":"0x0000","instructionCount":2147483648})");
    // Only the first 400 characters are printed on failure, as the full answer has tens of
    // thousands of entries.
    ASSERT_TRUE(huge["success"]) << huge.dump().substr(0, 400);
    EXPECT_EQ(huge["body"]["instructions"].size(), 0x10000u) << "no more instructions than code memory has bytes";
    EXPECT_EQ(huge["body"]["instructions"][0]["instruction"], "LJMP 0011H");
    // 2^40 has only zeros in its low 32 bits, so a shortened offset would fall back on address 0
    // and show real code. The last row is the largest signed 64-bit number, which overflows if
    // anything positive is added to it.
    for (const char* far :
         {R"("offset":1099511627776)", R"("offset":-1099511627776)", R"("instructionOffset":9223372036854775807)"}) {
        const Json padding =
            RawRequest("disassemble", std::string(R"({"memoryReference":"0x0000","instructionCount":3,)") + far + "}");
        ASSERT_TRUE(padding["success"]) << far << ": " << padding.dump();
        // The window keeps the three entries asked for even when none of them lies in code memory;
        // they are filled with invalid ones.
        ASSERT_EQ(padding["body"]["instructions"].size(), 3u) << far;
        for (const Json& instruction : padding["body"]["instructions"])
            EXPECT_EQ(instruction["presentationHint"], "invalid") << far << ": outside code memory, " << instruction;
    }

    // The expected fragment names the field at fault. Of the base64 rows, two lack their padding,
    // one has padding in the middle, and "qlV=" has the right length but leaves a non-zero bit
    // over in its last character, so the decoder has to be strict about that as well.
    struct Case {
        std::string command, arguments, error;
    } const refused[] = {
        {"disassemble", R"({"memoryReference":"0x0000","instructionCount":1e300})", "\"instructionCount\""},
        {"disassemble", R"({"memoryReference":"0x0000","instructionCount":-1})", "\"instructionCount\""},
        {"disassemble", R"({"memoryReference":7,"instructionCount":1})", "\"memoryReference\" is a text"},
        {"readMemory", R"({"memoryReference":"0x0000","count":1e300})", "\"count\""},
        {"readMemory", R"({"memoryReference":"0x0000","count":4,"offset":0.5})", "\"offset\""},
        {"readMemory", R"({"memoryReference":"0x0000"})", "\"count\" is missing"},
        {"writeMemory", R"({"memoryReference":"0x7F00","data":"qlU"})", "not base64"},
        {"writeMemory", R"({"memoryReference":"0x7F00","data":"qg"})", "not base64"},
        {"writeMemory", R"({"memoryReference":"0x7F00","data":"qlV="})", "not base64"},
        {"writeMemory", R"({"memoryReference":"0x7F00","data":"q=U="})", "not base64"},
        {"writeMemory", R"({"memoryReference":"0x7F00"})", "\"data\" is missing"},
        {"writeMemory", R"({"memoryReference":"0x7F00","data":17})", "\"data\" is a text"},
    };
    for (const Case& c : refused) {
        const Json response = RawRequest(c.command, c.arguments);
        EXPECT_FALSE(response["success"]) << c.command << " " << c.arguments << "\ngot " << response.dump();
        EXPECT_NE(Message(response).find(c.error), std::string::npos)
            << c.command << " " << c.arguments << "\ngot " << response.dump();
    }
    const Json before = Request("readMemory", {{"memoryReference", "0x7F00"}, {"count", 2}});
    const Json empty = RawRequest("writeMemory", R"({"memoryReference":"0x7F00","data":""})");
    EXPECT_TRUE(empty["success"]) << "nothing to write is done at once: " << empty.dump();
    EXPECT_EQ(empty["body"]["bytesWritten"], 0);
    EXPECT_EQ(Request("readMemory", {{"memoryReference", "0x7F00"}, {"count", 2}})["body"]["data"],
              before["body"]["data"])
        << "the refused writes left code memory as it was";
    // Start plus count does not fit in a signed 64-bit integer, so the count has to be limited by
    // the two bytes left from 0xFFFE to 0xFFFF before any end address is formed.
    const Json beyond = RawRequest("readMemory", R"({"memoryReference":"0xFFFE","count":9223372036854775807})");
    ASSERT_TRUE(beyond["success"]) << beyond.dump();
    EXPECT_EQ(beyond["body"]["data"].get<std::string>().size(), 4u) << "the two bytes code memory has";
    // Four base64 characters can stand for one to three bytes, so this difference is what pins the
    // number read to exactly two.
    EXPECT_EQ(beyond["body"]["unreadableBytes"].get<long long>(), 9223372036854775807LL - 2);
}

// nvim-dap ends its session at the terminated event and lost a response
// that came after it.
TEST_F(HostileRequests, TerminateAnswersBeforeItsEvent) {
    StopAtMain();
    // Only peeks at the counter: Request takes this same number for terminate, and the scan below
    // finds the response by it.
    const int seq = nextSeq;
    ASSERT_TRUE(Request("terminate")["success"]);
    std::lock_guard lock(mutex);
    // The list size stands for "not found". The order is read from the list itself, because
    // WaitFor skips what does not match and could not tell which message came first.
    std::size_t response = messages.size(), terminated = messages.size();
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (messages[i]["type"] == "response" && messages[i]["request_seq"] == seq) response = i;
        // Keeps the first terminated event only, so a later one cannot hide an event that came
        // before the response.
        if (messages[i].value("event", "") == "terminated" && terminated == messages.size()) terminated = i;
    }
    ASSERT_LT(response, messages.size());
    ASSERT_LT(terminated, messages.size()) << "terminate sends the terminated event";
    EXPECT_LT(response, terminated);
}

}  // namespace
}  // namespace zelkar::dap
