// Any bytes into zelkar dap's reader and dispatcher: the input is read as
// the adapter's input stream (framing, JSON, any sequence of requests) by a
// session already attached to the simulated probe with the sample program
// in its chip. Launch and attach with a program of the input's choosing are
// refused as a second session, so no input names a file to read.
//
// The mutator knows the messages: most mutations parse the input's framed
// JSON, then swap a field's type, set a number to a limit (2^31, 2^64,
// 1e300, -1, ...), drop a field, or add, repeat, move or drop a whole request
// (from a table of every command, runs among them, so requests come while
// the run thread has the target running), and frame it all again. The rest
// are libFuzzer's byte mutations, for the framing and broken JSON.
//
// Checks: the sanitizers; every message the adapter sends is framed and
// serializable; every message handed in gets exactly one response; an input
// always ends with the session over and the target stopped.
#include <zelkar/zelkar_native.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "dap/adapter.h"
#include "dap/message_reader.h"
#include "dap/message_writer.h"
#include "fuzz/sample_program_session.h"

namespace {

using namespace zelkar;

constexpr std::size_t kMaxMessages = 48;
const std::string kProgram = ZELKAR_FUZZ_SAMPLE_PROGRAM;

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "debug_adapter_fuzzer: %s\n", what);
    std::abort();
}

class FuzzConnection final : public dap::ProbeConnection {
public:
    explicit FuzzConnection(sim::SimulatedProbe& probe) : probe_(probe) {}
    std::string TakeSerialOutput() override { return probe_.TakeSerialOutput(); }
    unsigned PollIntervalMs() const override { return 1; }
    std::string WhyNotConnected() const override { return "the simulated probe did not connect"; }

private:
    sim::SimulatedProbe& probe_;
};

struct AdapterOnSimulatedProbe {
    testing::DriverOnSimulatedProbe driver{fuzzing::ProbeWithCore()};
    bool lastSucceeded = false;
    std::size_t responses = 0;  // under the adapter's promise never to send from two threads at once
    std::unique_ptr<dap::Adapter> adapter;

    AdapterOnSimulatedProbe() {
        const auto& code = fuzzing::SampleCode(kProgram);
        std::copy(code.begin(), code.end(), driver.probe->GetTarget().Code().begin());
        dap::AdapterSetup setup{driver.calls, nullptr, nullptr, nullptr};
        setup.connect = [this](const dap::LaunchSettings&, std::string*) -> std::unique_ptr<dap::ProbeConnection> {
            return std::make_unique<FuzzConnection>(*driver.probe);
        };
        setup.send = [this](const dap::Json& message) {
            const std::string framed = dap::FrameMessage(message);
            dap::MessageReader reader;
            reader.Feed(framed);
            const auto back = reader.Next();
            Require(back && back->error.empty() && back->body.size() + 4 < framed.size(), "a message framed badly");
            if (message.value("type", "") == "response") {
                lastSucceeded = message.value("success", false);
                ++responses;
            }
        };
        setup.installHooks = [this](const ZelkarWindowHooks* hooks) { driver.fake.windows().SetHooks(hooks); };
        adapter = std::make_unique<dap::Adapter>(std::move(setup));
        adapter->Handle(R"({"seq":1,"type":"request","command":"initialize","arguments":{"adapterID":"fuzz"}})");
        adapter->Handle(R"({"seq":2,"type":"request","command":"attach","arguments":{"program":")" + kProgram +
                        R"("}})");
        Require(lastSucceeded, "the attach failed");
        responses = 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    AdapterOnSimulatedProbe session;
    dap::MessageReader reader;
    // The first byte cuts the rest into chunks, as a pipe may deliver it.
    const std::size_t chunk = size == 0 ? 1 : std::size_t{data[0]} % 64 + 1;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (!input.empty()) input.remove_prefix(1);
    std::size_t messages = 0;  // handed in, each owed one response
    while (!input.empty() && messages < kMaxMessages && !session.adapter->Finished()) {
        reader.Feed(input.substr(0, chunk));
        input.remove_prefix(std::min(chunk, input.size()));
        while (auto message = reader.Next()) {
            if (!message->error.empty()) {
                session.adapter->FramingError(message->error);
            } else {
                session.adapter->Handle(message->body);
            }
            if (++messages == kMaxMessages || session.adapter->Finished()) break;
        }
    }
    session.adapter->ClientGone();
    Require(session.adapter->Finished(), "the session outlived its client");
    Require(session.responses == messages, "a message was answered never or twice");
    return 0;
}

// --- The mutator ------------------------------------------------------------------

namespace {

using Json = dap::Json;
using Random = std::minstd_rand;

// Requests of every command with arguments that mean something to the
// session; the mutator starts from these and makes them wrong.
const char* const kRequests[] = {
    R"({"command":"initialize","arguments":{"adapterID":"fuzz","linesStartAt1":true}})",
    R"({"command":"configurationDone"})",
    R"({"command":"threads"})",
    R"({"command":"setBreakpoints","arguments":{"source":{"path":"blinky.c"},"breakpoints":[{"line":32},{"line":50,"condition":"total > 20"}]}})",
    R"({"command":"setBreakpoints","arguments":{"source":{"path":"blinky.c"},"breakpoints":[{"line":49,"logMessage":"i {i}","hitCondition":"2"}]}})",
    R"({"command":"setFunctionBreakpoints","arguments":{"breakpoints":[{"name":"add"}]}})",
    R"({"command":"setInstructionBreakpoints","arguments":{"breakpoints":[{"instructionReference":"0x0087","offset":2}]}})",
    R"({"command":"setExceptionBreakpoints","arguments":{"filters":[]}})",
    R"({"command":"continue","arguments":{"threadId":1}})",
    R"({"command":"next","arguments":{"threadId":1}})",
    R"({"command":"next","arguments":{"threadId":1,"granularity":"instruction"}})",
    R"({"command":"stepIn","arguments":{"threadId":1}})",
    R"({"command":"stepOut","arguments":{"threadId":1}})",
    R"({"command":"pause","arguments":{"threadId":1}})",
    R"({"command":"stackTrace","arguments":{"threadId":1,"startFrame":0,"levels":20}})",
    R"({"command":"scopes","arguments":{"frameId":0}})",
    R"({"command":"variables","arguments":{"variablesReference":1000}})",
    R"({"command":"variables","arguments":{"variablesReference":2,"start":0,"count":4}})",
    R"({"command":"evaluate","arguments":{"expression":"sums","context":"watch","frameId":0}})",
    R"({"command":"evaluate","arguments":{"expression":"> go","context":"repl"}})",
    R"({"command":"evaluate","arguments":{"expression":"> x data 0x20 8","context":"repl"}})",
    R"({"command":"readMemory","arguments":{"memoryReference":"xdata:0x0000","offset":0,"count":16}})",
    R"({"command":"writeMemory","arguments":{"memoryReference":"0x7F00","offset":0,"data":"qlU="}})",
    R"({"command":"disassemble","arguments":{"memoryReference":"0x0040","offset":0,"instructionOffset":-4,"instructionCount":8}})",
    R"({"command":"restart"})",
    R"({"command":"disconnect","arguments":{"terminateDebuggee":true}})",
    R"({"command":"terminate"})",
};

// Written into the JSON as a text, then put in its place as it stands:
// numbers nlohmann would not write this way (past 64 bits, or huge).
const char* const kRawNumbers[] = {"18446744073709551616", "1e300", "-1e300", "1.5", "-0", "2147483648.0"};
constexpr const char* kRawMark = "\u0001raw";

Json LimitNumber(Random& random) {
    switch (random() % 14) {
        case 0: return 0;
        case 1: return -1;
        case 2: return 1;
        case 3: return 2;
        case 4: return 0x7FFFFFFF;
        case 5: return 0x80000000LL;
        case 6: return 0xFFFFFFFFLL;
        case 7: return 0x100000000LL;
        case 8: return 1LL << 40;
        case 9: return std::numeric_limits<long long>::max();
        case 10: return std::numeric_limits<long long>::min();
        case 11: return std::numeric_limits<std::uint64_t>::max();
        case 12: return 65535;
        default: return std::string(kRawMark) + std::to_string(random() % std::size(kRawNumbers));
    }
}

Json AnyType(Random& random) {
    switch (random() % 8) {
        case 0: return nullptr;
        case 1: return random() % 2 == 0;
        case 2: return "x";
        case 3: return "";
        case 4: return Json::array({1});
        case 5: return Json::object();
        case 6: return 1.5;
        default: return LimitNumber(random);
    }
}

// Every value in the message, the message itself included.
void Collect(Json& value, std::vector<Json*>& into) {
    into.push_back(&value);
    if (value.is_structured()) {
        for (Json& child : value) Collect(child, into);
    }
}

void MutateField(Json& message, Random& random) {
    std::vector<Json*> values;
    Collect(message, values);
    Json& value = *values[random() % values.size()];
    switch (random() % 4) {
        case 0: value = AnyType(random); break;
        case 1: value = LimitNumber(random); break;
        case 2:
            if (value.is_object() && !value.empty()) {
                auto key = value.begin();
                std::advance(key, static_cast<long>(random() % value.size()));
                value.erase(key);
            }
            break;
        default:
            // Numbers stay numbers but move to their limits.
            if (value.is_number()) value = LimitNumber(random);
            break;
    }
}

struct Input {
    std::uint8_t chunk = 7;
    std::vector<std::string> bodies;  // JSON text, or any bytes when it was not JSON
};

Input Parse(const std::uint8_t* data, std::size_t size) {
    Input input;
    if (size == 0) return input;
    input.chunk = data[0];
    dap::MessageReader reader;
    reader.Feed(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    while (auto message = reader.Next()) {
        if (message->error.empty()) input.bodies.push_back(std::move(message->body));
    }
    return input;
}

std::string Serialise(const Json& message) {
    std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
    // "\u0001rawN" in quotes becomes the raw number N stands for.
    const std::string mark = std::string("\"") + "\\u0001raw";
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
        const std::size_t end = text.find('"', at + mark.size());
        const std::size_t index = std::stoul(text.substr(at + mark.size(), end - at - mark.size()));
        text.replace(at, end + 1 - at, kRawNumbers[index % std::size(kRawNumbers)]);
    }
    return text;
}

Json NewRequest(Random& random, int seq) {
    Json request = Json::parse(kRequests[random() % std::size(kRequests)]);
    request["seq"] = seq;
    request["type"] = "request";
    return request;
}

}  // namespace

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
    Random random(seed);
    if (random() % 6 == 0) return LLVMFuzzerMutate(data, size, maxSize);
    Input input = Parse(data, size);
    const int seq = static_cast<int>(input.bodies.size()) + 3;
    switch (input.bodies.empty() ? 0 : random() % 8) {
        case 0:
        case 1: {
            const std::size_t at = input.bodies.empty() ? 0 : random() % (input.bodies.size() + 1);
            input.bodies.insert(input.bodies.begin() + static_cast<long>(at), Serialise(NewRequest(random, seq)));
            break;
        }
        case 2: {
            const std::size_t from = random() % input.bodies.size();
            input.bodies.insert(input.bodies.begin() + static_cast<long>(random() % (input.bodies.size() + 1)),
                                input.bodies[from]);
            break;
        }
        case 3:
            std::swap(input.bodies[random() % input.bodies.size()], input.bodies[random() % input.bodies.size()]);
            break;
        case 4: input.bodies.erase(input.bodies.begin() + static_cast<long>(random() % input.bodies.size())); break;
        case 5: input.chunk = static_cast<std::uint8_t>(random()); break;
        default: {
            std::string& body = input.bodies[random() % input.bodies.size()];
            Json message = Json::parse(body, nullptr, false);
            if (message.is_discarded()) return LLVMFuzzerMutate(data, size, maxSize);
            MutateField(message, random);
            body = Serialise(message);
            break;
        }
    }
    std::string out(1, static_cast<char>(input.chunk));
    for (const std::string& body : input.bodies)
        out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    if (out.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::copy(out.begin(), out.end(), data);
    return out.size();
}
