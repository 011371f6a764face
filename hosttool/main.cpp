// zelkar: flash and debug 8051 programs from a terminal through the Zelkar
// driver, on the USB probe or on a simulated one.
#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "hexfile/intel_hex.h"
#include "hosttool/commands/command_interpreter.h"
#include "hosttool/dap_command.h"
#include "hosttool/probe/driver_host.h"
#include "hosttool/probe/simulated_chip.h"
#include "hosttool/session/debug_session.h"
#include "hosttool/terminal/console.h"
#include "hosttool/terminal/driver_news.h"
#include "hosttool/probe/poll_interval.h"
#include "hosttool/terminal/line_reader.h"
#include "hosttool/terminal/progress_bar.h"
#include "hosttool/terminal/stop_key.h"
#include "hosttool/terminal/terminal_io.h"

// Configured by CMake (cmake/version).
#include "zelkar_version.h"

namespace {

using namespace zelkar::tool;

enum ExitCode { kOk = 0, kFailed = 1, kUsage = 2, kNoProbe = 3, kNoDriver = 4 };

struct Options {
    bool sim = false;
    std::string driverPath;
    std::string chip = "4820";
    std::uint32_t clockHz = 0;
    std::string optionString = "-S1 -B115200 -O1792";
    bool plain = false;
    bool verbose = false;
    // flash
    std::string hexFile;
    bool noErase = false, noProgram = false, noVerify = false;
    // debug
    bool noFlash = false;
    std::string script;
    std::vector<std::string> commands;
    unsigned goTimeoutMs = 0;
};

// Everything one run of the tool holds, in the order it is built.
class Tool {
public:
    explicit Tool(const Options& options) : options_(options) {
        const TerminalStreams streams = PrepareTerminalStreams();
        const bool terminal = streams.outputIsTerminal && !options.plain;
        console_ =
            std::make_unique<Console>(&WriteStandardOutput, &WriteStandardError, terminal && streams.outputHighlights);
        progress_ = std::make_unique<ProgressBar>(*console_, terminal);
        scripted_ = !options.commands.empty() || !options.script.empty() || !streams.inputIsTerminal;
        // A script must not hang on a program that never stops.
        if (scripted_ && options_.goTimeoutMs == 0) options_.goTimeoutMs = 10000;
    }

    // Checks the HEX file before anything is connected, so a broken file is
    // reported as such and not as a failed download.
    bool CheckHexFile(const std::string& path) {
        const auto read = zelkar::hexfile::ReadIntelHexFile(path);
        if (read.ok) return true;
        console_->Error("zelkar: " + read.error + "\n");
        return false;
    }

    int Connect() {
        SimulatedChip chip;
        if (options_.sim && !ParseChipId(options_.chip, &chip.chipId)) {
            console_->Error("zelkar: --chip takes 4820 or 5C13\n");
            return kUsage;
        }
        chip.oscillatorHz = options_.clockHz;
        std::string error;
        host_ = OpenDriverHost(options_.driverPath, &error);
        if (!host_) {
            console_->Error("zelkar: " + error + "\n");
            return kNoDriver;
        }
        if (options_.sim && !host_->AttachSimulatedProbe(chip, &error)) {
            console_->Error("zelkar: " + error + "\n");
            return kNoProbe;
        }
        host_->Calls().SetPollInterval(options_.sim ? kSimulatedProbePollMs : kUsbProbePollMs);
        session_ =
            std::make_unique<DebugSession>(host_->Calls(), ShowDriverNews(*console_, *progress_, options_.verbose),
                                           host_->HookInstaller(), host_->HostWindow());
        if (!session_->Start(options_.optionString)) {
            console_->Error(
                "zelkar: " + (options_.sim ? std::string("the simulated probe did not connect") : host_->WhyNoProbe()) +
                "\n");
            return kNoProbe;
        }
        std::optional<SerialLink> serial = options_.sim ? host_->SimulatedSerial() : std::nullopt;
        serialShown_ = serial.has_value();
        InterpreterSettings settings;
        settings.goTimeoutMs = options_.goTimeoutMs;
        interpreter_ = std::make_unique<CommandInterpreter>(*session_, *console_, *progress_, settings, serial);
        return kOk;
    }

    int Flash() {
        std::string command = "flash \"" + options_.hexFile + "\"";
        if (options_.noErase) command += " no-erase";
        if (options_.noProgram) command += " no-program";
        if (options_.noVerify) command += " no-verify";
        return interpreter_->Execute(command) == CommandInterpreter::Outcome::Done ? kOk : kFailed;
    }

    int Debug() {
        if (!options_.hexFile.empty()) {
            if (options_.noFlash) {
                if (!interpreter_->UseProgram(options_.hexFile)) return kFailed;
            } else {
                if (Flash() != kOk) return kFailed;
                interpreter_->Execute("reset");
            }
        }
        const bool scripted = scripted_;
        StopKey stopKey([this] { interpreter_->Interrupt(); });
        for (const std::string& command : options_.commands) {
            console_->Print("(zelkar) " + command + "\n");
            const auto outcome = interpreter_->Execute(command);
            if (outcome == CommandInterpreter::Outcome::Quit) return kOk;
            if (outcome == CommandInterpreter::Outcome::Failed) return kFailed;
        }
        if (!options_.commands.empty() && options_.script.empty()) return kOk;

        std::ifstream file;
        std::unique_ptr<LineReader> reader;
        if (!options_.script.empty() && options_.script != "-") {
            file.open(options_.script);
            if (!file) {
                console_->Error("zelkar: cannot read the script " + options_.script + "\n");
                return kFailed;
            }
            reader = std::make_unique<ScriptReader>(file, *console_, "(zelkar) ");
        } else if (scripted) {
            reader = std::make_unique<ScriptReader>(std::cin, *console_, "(zelkar) ");
        } else {
            reader = OpenTerminalReader("(zelkar) ", HistoryFilePath());
            console_->Print(
                "Type \"help\" for the commands, Ctrl-C stops a running target, \"quit\" ends the session.\n");
        }
        // What the chip sends while it runs is shown as it arrives; between
        // commands it is shown after each one.
        std::atomic<bool> done{false};
        std::thread serialPump;
        if (serialShown_ && !scripted) {
            serialPump = std::thread([&] {
                while (!done) {
                    if (session_->Running()) interpreter_->ShowSerialOutput();
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            });
        }
        int result = kOk;
        while (auto line = reader->Next()) {
            const auto outcome = interpreter_->Execute(*line);
            if (outcome == CommandInterpreter::Outcome::Quit) break;
            if (outcome == CommandInterpreter::Outcome::Failed && scripted) {
                result = kFailed;
                break;
            }
        }
        done = true;
        if (serialPump.joinable()) serialPump.join();
        return result;
    }

    void End() {
        if (!session_ || !session_->Started()) return;
        session_->End();
        console_->Print("Session ended; the driver wrote back the options \"" + session_->OptionString() + "\"\n");
    }

private:
    Options options_;
    bool scripted_ = false;
    std::unique_ptr<Console> console_;
    std::unique_ptr<ProgressBar> progress_;
    bool serialShown_ = false;
    std::unique_ptr<DriverHost> host_;
    std::unique_ptr<DebugSession> session_;
    std::unique_ptr<CommandInterpreter> interpreter_;
};

}  // namespace

static int RunTool(int argc, char** argv) {
    Options options;
    CLI::App app{"zelkar: flash and debug 8051 programs through the Zelkar probe"};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("zelkar ") + ZELKAR_VERSION);
    app.add_flag("--sim", options.sim, "use the built-in simulated probe and 8051 chip instead of the USB probe");
    if (const char* help = DriverOptionHelp()) app.add_option("--driver", options.driverPath, help);
    app.add_option("--chip", options.chip, "the simulated chip's identity: 4820 (32 KB flash) or 5C13 (8 KB)")
        ->capture_default_str();
    app.add_option("--clock", options.clockHz, "the simulated chip's crystal in Hz (default 12000000)");
    app.add_option("--options", options.optionString, "the driver's option string, as the IDE keeps it")
        ->capture_default_str();
    app.add_flag("--plain", options.plain, "no progress redraw or highlighting, even on a terminal");
    app.add_flag("--verbose", options.verbose,
                 "also show the driver's trace lines (the probe's breakpoint count around every go)");

    CLI::App* flash = app.add_subcommand("flash", "erase, program and verify the chip's flash from an Intel HEX file");
    flash->add_option("file", options.hexFile, "the Intel HEX file")->required();
    flash->add_flag("--no-erase", options.noErase, "do not erase first");
    flash->add_flag("--no-program", options.noProgram, "do not program");
    flash->add_flag("--no-verify", options.noVerify, "do not verify");
    flash->fallthrough();

    CLI::App* debug = app.add_subcommand("debug", "flash a program and debug it, interactively or from a script");
    debug->add_option("file", options.hexFile, "the Intel HEX file (symbols from the .cdb or .map beside it)");
    debug->add_flag("--no-flash", options.noFlash, "the chip already holds the program: only read its symbols");
    debug->add_option("-x,--script", options.script, "run the commands in this file (- for standard input)");
    debug->add_option("-c,--command", options.commands, "run this command (repeatable), then leave");
    debug->add_option("--go-timeout", options.goTimeoutMs,
                      "stop a go after this many ms (scripts: 10000 unless given; interactive: never)");
    debug->fallthrough();

    unsigned dapPort = 0;
    CLI::App* dap = app.add_subcommand(
        "dap", "serve the Debug Adapter Protocol on standard input and output, for editors (VS Code, nvim-dap, ...)");
    dap->add_option("--port", dapPort, "serve one client on this TCP port of 127.0.0.1 instead")
        ->check(CLI::Range(1u, 65535u));

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? kOk : kUsage;
    }

    // The IDE keeps the option string in a short text field.
    if (options.optionString.size() > 200) {
        std::fprintf(stderr, "zelkar: --options is longer than 200 characters\n");
        return kUsage;
    }
    if (dap->parsed()) {
        std::string error;
        const std::unique_ptr<DriverHost> host = OpenDriverHost(options.driverPath, &error);
        if (!host) {
            std::fprintf(stderr, "zelkar: %s\n", error.c_str());
            return kNoDriver;
        }
        return RunDebugAdapter(dapPort, *host);
    }
    Tool tool(options);
    if (!options.hexFile.empty() && !tool.CheckHexFile(options.hexFile)) return kFailed;
    if (const int connected = tool.Connect(); connected != kOk) return connected;
    const int result = flash->parsed() ? tool.Flash() : tool.Debug();
    tool.End();
    return result;
}

// Nothing the tool does should throw past this point; if something does (out
// of memory, a library's surprise), say so and fail instead of aborting.
int main(int argc, char** argv) {
    try {
        return RunTool(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zelkar: internal error: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "zelkar: internal error\n");
    }
    return kFailed;
}
