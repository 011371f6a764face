// zelkar: flash and debug 8051 programs from a terminal through the Zelkar
// driver, on the USB probe or on a simulated one.
#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <cstdlib>
#include <sstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "hexfile/intel_hex.h"
#include "hexfile/user_file.h"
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

// Runs the tool from command line to exit code. RunTool parses the arguments, hands dap to the
// debug adapter, and otherwise builds one Tool, connects it, runs Flash or Debug and ends the
// session. Connect must succeed before either, since both use interpreter_ without checking it.
// Flashing, -c commands, scripts and typed lines go through CommandInterpreter::Execute. A signal
// interrupts the command under way from its own thread, the main thread then sees it in
// signals_.Received(), and its exit code replaces the one the run gave.
enum ExitCode { kOk = 0, kFailed = 1, kUsage = 2, kNoProbe = 3, kNoDriver = 4 };

// A session ended by a signal exits as shells expect of one: 128 + its number.
int SignalExit(int signal) { return 128 + signal; }

// Filled by the parser in RunTool. The flash and debug subcommands both write hexFile, which works
// because exactly one subcommand is accepted.
struct Options {
    bool sim = false;
    std::string driverPath;
    std::string chip = "4820";
    // Zero stands for not given. RunTool checks the value only when --clock was on the command
    // line, so this default never reaches ClockProblem.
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
    // Zero means no limit at an interactive prompt; the Tool constructor turns it into 10000 for
    // scripted runs.
    unsigned goTimeoutMs = 0;
    std::vector<std::string> sourceDirs;
    unsigned simReportWriteMs = 0;
};

// Everything one run of the tool holds, in the order it is built.
class Tool {
public:
    Tool(const Options& options, SessionSignals& signals) : options_(options), signals_(signals) {
        const TerminalStreams streams = PrepareTerminalStreams();
        // --plain makes even a real terminal count as none, which turns off both the highlighting
        // and the progress redraw.
        const bool terminal = streams.outputIsTerminal && !options.plain;
        console_ =
            std::make_unique<Console>(&WriteStandardOutput, &WriteStandardError, terminal && streams.outputHighlights);
        progress_ = std::make_unique<ProgressBar>(*console_, terminal);
        // Piped input counts as a script even without -x or -c. This one flag decides the go
        // timeout, whether a failed command ends the run, which reader is used and what the stop
        // key does.
        scripted_ = !options.commands.empty() || !options.script.empty() || !streams.inputIsTerminal;
        // A script must not hang on a program that never stops.
        if (scripted_ && options_.goTimeoutMs == 0) options_.goTimeoutMs = 10000;
    }

    // Checks the HEX file before anything is connected, so a broken file is
    // reported as such and not as a failed download.
    bool CheckHexFile(const std::string& path) {
        // The parsed result is used only for its verdict; the flash command is given the path and
        // not this data.
        const auto read = zelkar::hexfile::ReadIntelHexFile(path);
        if (read.ok) return true;
        console_->Error("zelkar: " + read.error + "\n");
        return false;
    }

    // Builds host, probe, session and interpreter in that order, since each needs the one before,
    // and returns kOk or the exit code for the step that failed. After a failure the later members
    // stay null, which End and FlashState allow for.
    int Connect() {
        SimulatedChip chip;
        // The chip name is checked only with --sim; without it the option has no effect.
        if (options_.sim && !ParseChipId(options_.chip, &chip.chipId)) {
            console_->Error("zelkar: --chip takes 4820 or 5C13\n");
            return kUsage;
        }
        chip.oscillatorHz = options_.clockHz;
        chip.reportWriteMs = options_.simReportWriteMs;
        std::string error;
        host_ = OpenDriverHost(options_.driverPath, &error);
        if (!host_) {
            console_->Error("zelkar: " + error + "\n");
            return kNoDriver;
        }
        // The simulated probe must be attached before the session starts, because Start is what
        // connects to it.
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
        // A session that is to end starts no download and leaves one
        // between its halves.
        session_->SetDownloadGate([this] { return signals_.Received() == 0; });
        // Only the simulated chip offers its serial output here. With the USB probe the
        // interpreter gets no link and Debug starts no serial thread.
        std::optional<SerialLink> serial = options_.sim ? host_->SimulatedSerial() : std::nullopt;
        serialShown_ = serial.has_value();
        InterpreterSettings settings;
        settings.goTimeoutMs = options_.goTimeoutMs;
        // From here to the return, EndAsked waits on its thread, so it sees either no interpreter
        // or one that is complete with its source folders.
        std::lock_guard lock(interpreterMutex_);
        interpreter_ = std::make_unique<CommandInterpreter>(*session_, *console_, *progress_, settings, serial);
        SourceFolders folders;
        for (const std::string& folder : options_.sourceDirs) {
            std::error_code ignored;
            // The same form as the directory command stores, so a folder given both ways is
            // recognised as one.
            folders.added.push_back(std::filesystem::absolute(folder, ignored).lexically_normal().string());
        }
        interpreter_->UseSourceFolders(std::move(folders));
        return kOk;
    }

    // On the signals' thread: a running target is stopped, so that the
    // command under way ends and the session after it.
    void EndAsked() {
        // Before Connect has made the interpreter there is nothing to interrupt. The signal is not
        // lost: the download gate and the checks in Debug read signals_.Received() later.
        std::lock_guard lock(interpreterMutex_);
        if (interpreter_) interpreter_->Interrupt();
    }

    // SIGINT presses the stop key while the target runs, and always at an
    // interactive prompt, where it never ends the session; else it ends it.
    bool StopKeyTakes() const { return !scripted_ || (session_ && session_->Running()); }

    int Flash() {
        // Written as a user would type it, so both ways of flashing share one implementation. The
        // quotes keep a path with spaces as one argument: my app.hex with --no-verify becomes
        // flash "my app.hex" no-verify.
        std::string command = "flash \"" + options_.hexFile + "\"";
        if (options_.noErase) command += " no-erase";
        if (options_.noProgram) command += " no-program";
        if (options_.noVerify) command += " no-verify";
        return interpreter_->Execute(command) == CommandInterpreter::Outcome::Done ? kOk : kFailed;
    }

    // Loads the program, runs the -c commands, then reads a script, piped input or the prompt
    // until the input ends, quit is given, a signal comes or a scripted command fails. Without a
    // HEX file it goes straight to the commands and leaves the flash alone.
    int Debug() {
        if (!options_.hexFile.empty()) {
            if (options_.noFlash) {
                // Only reads the program's symbols; neither a download nor a reset follows.
                if (!interpreter_->UseProgram(options_.hexFile)) return kFailed;
            } else {
                if (Flash() != kOk) return kFailed;
                interpreter_->Execute("reset");
            }
        }
        const bool scripted = scripted_;
        // The kFailed returned after a signal, here and below, is only a placeholder: RunTool
        // replaces it with the signal's exit code.
        if (signals_.Received() != 0) return kFailed;
        // Lives until Debug returns, so it covers the -c commands as well as the reading loop.
        StopKey stopKey([this] { interpreter_->Interrupt(); });
        for (const std::string& command : options_.commands) {
            console_->Print("(zelkar) " + command + "\n");
            const auto outcome = interpreter_->Execute(command);
            // Looked at before the outcome, because an interrupted command may end with any
            // outcome and the signal must win.
            if (signals_.Received() != 0) return kFailed;
            if (outcome == CommandInterpreter::Outcome::Quit) return kOk;
            if (outcome == CommandInterpreter::Outcome::Failed) return kFailed;
        }
        // With -c alone the run ends here, before any prompt. With -x as well, the commands run
        // first and the script follows in the same session.
        if (!options_.commands.empty() && options_.script.empty()) return kOk;

        std::istringstream file;
        std::unique_ptr<LineReader> reader;
        // "-" is not a file name here; it falls through to standard input, which counts as
        // scripted because the option is set.
        if (!options_.script.empty() && options_.script != "-") {
            std::string why;
            const std::optional<std::string> text = zelkar::hexfile::ReadUserFile(options_.script, &why);
            if (!text) {
                // "cannot read PATH: why" as "cannot read the script PATH: why"
                console_->Error("zelkar: " + why.insert(std::string("cannot read ").size(), "the script ") + "\n");
                return kFailed;
            }
            file.str(*text);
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
        // Declared after done, which the thread's loop reads by reference.
        std::thread serialPump;
        // Interactive only: a scripted run starts no thread, so its serial output comes from the
        // commands themselves.
        if (serialShown_ && !scripted) {
            serialPump = std::thread([&] {
                while (!done) {
                    // Polls every 50 ms and does nothing while the target is stopped, leaving the
                    // output to the command that just ended.
                    if (session_->Running()) interpreter_->ShowSerialOutput();
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            });
        }
        int result = kOk;
        for (;;) {
            std::optional<std::string> line;
            {
                // Marks the time spent waiting for input and ends with this block, before the line
                // is executed. The signal is checked once the mark is set, so one that came during
                // the previous command skips the read.
                const SessionSignals::InputWait waiting(signals_);
                if (signals_.Received() == 0) line = reader->Next();
            }
            if (!line || signals_.Received() != 0) break;
            const auto outcome = interpreter_->Execute(*line);
            if (signals_.Received() != 0) break;
            if (outcome == CommandInterpreter::Outcome::Quit) break;
            // At the prompt a failed command is only reported and the loop goes on. In a script
            // the later commands rely on the earlier ones, so the first failure ends it with
            // kFailed.
            if (outcome == CommandInterpreter::Outcome::Failed && scripted) {
                result = kFailed;
                break;
            }
        }
        // Next gives no line both at a normal end and when reading fails; this tells the two
        // apart.
        if (reader->Failed()) result = kFailed;
        // Must be set before the join, or the thread would loop on and the join would never
        // return. It notices within about one 50 ms sleep.
        done = true;
        if (serialPump.joinable()) serialPump.join();
        return result;
    }

    // Also called when Connect failed, so a signal during connecting still gets its message. The
    // session is closed only if it really started, and the options line is printed after End
    // because it reports what was written back.
    void End() {
        if (const int signal = signals_.Received(); signal != 0) {
            console_->Print("\n" + SessionSignals::Name(signal) + ": ending the session; " + FlashState() + "\n");
        }
        if (!session_ || !session_->Started()) return;
        session_->End();
        console_->Print("Session ended; the driver wrote back the options \"" + session_->OptionString() + "\"\n");
    }

    // What the chip's flash holds after this run, for a session a signal ended.
    std::string FlashState() const {
        using Reached = DebugSession::DownloadReached;
        // Without a session nothing can have been downloaded, so the defaults lead to the message
        // that the flash is intact.
        const Reached reached = session_ ? session_->LastDownloadReached() : Reached::None;
        const FlashChoices& choices = session_ ? session_->LastDownloadChoices() : FlashChoices{};
        const std::string image = session_ ? session_->LastImage() : std::string();
        switch (reached) {
            case Reached::None:
            case Reached::NotStarted: return "no download was started: the flash is intact.";
            case Reached::PrepareFailed:
                return "the download failed before programming: nothing of " + image + " was written.";
            case Reached::Prepared:
                // Prepared alone does not tell whether the flash was touched; that depends on
                // whether this download was asked to erase.
                return choices.erase ? "the download was stopped after the erase: the flash is erased, nothing of " +
                                           image + " was programmed."
                                     : "the download was stopped before programming: the flash is intact.";
            case Reached::Downloaded:
                return "the flash holds " + image + (choices.verify ? ", downloaded and verified." : ", downloaded.");
            case Reached::DownloadFailed:
                return "the download of " + image + " failed: the flash may be partly programmed.";
        }
        return {};
    }

    int EndSignal() const { return signals_.Received(); }

private:
    // A copy, since the constructor may change the go timeout in it.
    Options options_;
    SessionSignals& signals_;
    bool scripted_ = false;
    std::unique_ptr<Console> console_;
    std::unique_ptr<ProgressBar> progress_;
    bool serialShown_ = false;
    // Members are destroyed from the last to the first: the interpreter goes before the session it
    // refers to, and the session before the host whose calls it uses. Keep this order when adding
    // one.
    std::unique_ptr<DriverHost> host_;
    std::unique_ptr<DebugSession> session_;
    std::mutex interpreterMutex_;  // the signals' thread reaches interpreter_ as it is made
    std::unique_ptr<CommandInterpreter> interpreter_;
};

}  // namespace

static int RunTool(int argc, char** argv) {
    Options options;
    CLI::App app{"zelkar: flash and debug 8051 programs through the Zelkar probe"};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("zelkar ") + ZELKAR_VERSION);
    app.add_flag("--sim", options.sim, "use the built-in simulated probe and 8051 chip instead of the USB probe");
    // The option exists only where DriverOptionHelp gives a text; elsewhere --driver is refused as
    // unknown and driverPath stays empty.
    if (const char* help = DriverOptionHelp()) app.add_option("--driver", options.driverPath, help);
    app.add_option("--chip", options.chip, "the simulated chip's identity: 4820 (32 KB flash) or 5C13 (8 KB)")
        ->capture_default_str();
    app.add_option("--clock", options.clockHz, "the simulated chip's crystal in Hz (default 12000000)");
    app.add_option("--options", options.optionString, "the driver's option string, as the IDE keeps it")
        ->capture_default_str();
    // A slow link for tests that catch a download in the middle: not listed.
    app.add_option("--sim-report-ms", options.simReportWriteMs)->group("");
    app.add_flag("--plain", options.plain, "no progress redraw or highlighting, even on a terminal");
    app.add_flag("--verbose", options.verbose,
                 "also show the driver's trace lines (the probe's breakpoint count around every go)");

    CLI::App* flash = app.add_subcommand("flash", "erase, program and verify the chip's flash from an Intel HEX file");
    flash->add_option("file", options.hexFile, "the Intel HEX file")->required();
    flash->add_flag("--no-erase", options.noErase, "do not erase first");
    flash->add_flag("--no-program", options.noProgram, "do not program");
    flash->add_flag("--no-verify", options.noVerify, "do not verify");
    // Lets the general options follow the subcommand too, as in zelkar flash app.hex --sim.
    flash->fallthrough();

    CLI::App* debug = app.add_subcommand("debug", "flash a program and debug it, interactively or from a script");
    debug->add_option("file", options.hexFile, "the Intel HEX file (symbols from the .cdb or .map beside it)");
    debug->add_flag("--no-flash", options.noFlash, "the chip already holds the program: only read its symbols");
    debug->add_option("-x,--script", options.script, "run the commands in this file (- for standard input)");
    debug->add_option("-c,--command", options.commands, "run this command (repeatable), then leave");
    debug->add_option("--go-timeout", options.goTimeoutMs,
                      "stop a go after this many ms (scripts: 10000 unless given; interactive: never)");
    debug
        ->add_option("--source-dir", options.sourceDirs,
                     "look for the program's sources in this folder too (repeatable; as the directory command)")
        ->allow_extra_args(false)  // one folder each time: the HEX file may follow
        ->check(CLI::ExistingDirectory);
    debug->fallthrough();

    unsigned dapPort = 0;
    CLI::App* dap = app.add_subcommand(
        "dap", "serve the Debug Adapter Protocol on standard input and output, for editors (VS Code, nvim-dap, ...)");
    dap->add_option("--port", dapPort, "serve one client on this TCP port of 127.0.0.1 instead")
        ->check(CLI::Range(1u, 65535u));

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Asking for help or the version also arrives as a ParseError, with code 0. CLI11's other
        // codes are folded into kUsage, so they cannot be mistaken for kNoProbe or kNoDriver.
        const int code = app.exit(error);
        return code == 0 ? kOk : kUsage;
    }

    // The IDE keeps the option string in a short text field.
    if (options.optionString.size() > 200) {
        // Exactly 200 characters still pass; 201 are refused.
        std::fprintf(stderr, "zelkar: --options is longer than 200 characters\n");
        return kUsage;
    }
    if (app.count("--clock") > 0) {
        if (const std::string problem = ClockProblem("--clock", options.clockHz); !problem.empty()) {
            std::fprintf(stderr, "zelkar: %s\n", problem.c_str());
            return kUsage;
        }
    }
    // Handled before the signal objects below are made, because RunDebugAdapter sets up its own
    // SessionSignals with other rules.
    if (dap->parsed()) {
        std::string error;
        const std::unique_ptr<DriverHost> host = OpenDriverHost(options.driverPath, &error);
        if (!host) {
            std::fprintf(stderr, "zelkar: %s\n", error.c_str());
            return kNoDriver;
        }
        return RunDebugAdapter(dapPort, *host);
    }
    // The signals' thread reaches the tool only while it lives.
    std::atomic<Tool*> live{nullptr};
    // Made before the tool, which keeps a reference to it, and therefore destroyed after it. Until
    // live is set the handler does nothing, but the signal still shows in Received().
    SessionSignals signals([&live](int) {
        if (Tool* tool = live.load()) tool->EndAsked();
    });
    signals.SetStopKeyTakes([&live] {
        const Tool* tool = live.load();
        return tool == nullptr || tool->StopKeyTakes();
    });
    Tool tool(options, signals);
    live = &tool;
    // Declared after the tool so that its destructor runs first on every return below: live is
    // null again before the tool's members are torn down.
    struct Unlive {
        std::atomic<Tool*>& live;
        ~Unlive() { live = nullptr; }
    } unlive{live};
    // An empty name is possible only for debug, which may work on whatever the chip already holds.
    if (!options.hexFile.empty() && !tool.CheckHexFile(options.hexFile)) return kFailed;
    const int connected = tool.Connect();
    // A signal during connecting outranks the connection error in the exit code.
    if (connected != kOk) {
        tool.End();
        return tool.EndSignal() != 0 ? SignalExit(tool.EndSignal()) : connected;
    }
    int result = flash->parsed() ? tool.Flash() : tool.Debug();
    tool.End();
    // Read after End, so a signal that arrives while the session closes still counts. SIGINT,
    // number 2, gives 130.
    if (tool.EndSignal() != 0) result = SignalExit(tool.EndSignal());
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
    // Reached only after one of the handlers above; a normal run has already returned its own
    // code.
    return kFailed;
}
