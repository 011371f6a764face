// Any script into the zelkar tool's command interpreter: each line of the
// input is a command, as `zelkar debug -x SCRIPT` reads them (a trailing CR
// dropped), for a fresh debug session over the simulated probe whose 8051
// core has the sample program in its flash, with its debug information read.
//
// Each input stays cheap: at most kMaxLines commands, and the interpreter's
// own bounds for scripts kept short (an untimed go ends after a few
// milliseconds, a "go for" is cut to as long, a step command runs a few
// hundred instructions at most). Inputs run up to the expression parser's
// own length limit and a command around it (fuzz/run.sh), so that chains
// of operators as deep and as long as the parser takes are reached.
// Checks: the sanitizers; no command leaves the target running; a quit
// ends the script as the tool does.
#include <zelkar/zelkar_native.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hosttool/commands/command_interpreter.h"
#include "hosttool/session/debug_session.h"
#include "hosttool/terminal/console.h"
#include "hosttool/terminal/driver_news.h"
#include "hosttool/terminal/progress_bar.h"
#include "fuzz/sample_program_session.h"

namespace {

using namespace zelkar;
using tool::CommandInterpreter;

constexpr std::size_t kMaxLines = 32;
const std::string kProgram = ZELKAR_FUZZ_SAMPLE_PROGRAM;

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "zelkar_command_fuzzer: %s\n", what);
    std::abort();
}

tool::InterpreterSettings ShortBounds() {
    tool::InterpreterSettings settings;
    settings.goTimeoutMs = 5;
    settings.goForLimitMs = 5;
    settings.lineStepLimit = 200;
    settings.commandStepLimit = 400;
    return settings;
}

// The tool on a driver of its own over the simulated probe; what it prints
// is dropped.
struct ToolOnSimulatedProbe {
    testing::DriverOnSimulatedProbe driver{fuzzing::ProbeWithCore()};
    tool::Console console{[](std::string_view) {}, [](std::string_view) {}, false};
    tool::ProgressBar progress{console, false};
    tool::DebugSession session{driver.calls, tool::ShowDriverNews(console, progress),
                               [this](const ZelkarWindowHooks* hooks) { driver.fake.windows().SetHooks(hooks); }};
    std::unique_ptr<CommandInterpreter> interpreter;

    ToolOnSimulatedProbe() {
        Require(session.Start("-S1 -B115200 -O1792"), "the session did not start");
        tool::SerialLink serial{[this] { return driver.probe->TakeSerialOutput(); },
                                [this](std::string_view bytes) { driver.probe->FeedSerialInput(bytes); }};
        interpreter = std::make_unique<CommandInterpreter>(session, console, progress, ShortBounds(), serial);
        // The program is put in the chip's flash directly (a download per
        // input would take most of its time); "flash" commands still download.
        const auto& code = fuzzing::SampleCode(kProgram);
        std::copy(code.begin(), code.end(), driver.probe->GetTarget().Code().begin());
        Require(interpreter->UseProgram(kProgram), "the sample program's debug information did not read");
        Require(interpreter->Execute("reset") == CommandInterpreter::Outcome::Done, "the reset failed");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ToolOnSimulatedProbe tool;
    std::string_view script(reinterpret_cast<const char*>(data), size);
    for (std::size_t lines = 0; lines < kMaxLines && !script.empty(); ++lines) {
        const std::size_t end = script.find('\n');
        std::string_view line = script.substr(0, end);
        script = end == std::string_view::npos ? std::string_view() : script.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto outcome = tool.interpreter->Execute(line);
        Require(!tool.session.Running(), "a command left the target running");
        if (outcome == CommandInterpreter::Outcome::Quit) break;
    }
    return 0;
}
