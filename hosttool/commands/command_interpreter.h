// The commands of the host tool, one line at a time: flash, breakpoints, run
// control by instruction and by C line, registers, memory, C variables,
// source listing. The same commands serve the interactive prompt, a script
// and the one-shot form on the shell's command line.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debugmodel/call_stack.h"
#include "debugmodel/expression.h"
#include "hosttool/session/debug_session.h"
#include "debuginfo/debug_info.h"
#include "hosttool/terminal/console.h"
#include "hosttool/terminal/progress_bar.h"

namespace zelkar::tool {

// The simulated chip's serial port, when there is one.
struct SerialLink {
    std::function<std::string()> take;           // what the chip sent since the last take
    std::function<void(std::string_view)> feed;  // bytes for the chip to receive
};

struct InterpreterSettings {
    // A go with nothing to stop it ends after this long (0: never), so a
    // script cannot hang on a program that runs for ever.
    unsigned goTimeoutMs = 0;
    // Instructions a C-line step may take before it gives up.
    unsigned lineStepLimit = 100000;
    // The longest "go for MS" (0: as long as asked).
    unsigned goForLimitMs = 0;
    // Instructions (a call stepped over counts as one) a single stepi, step
    // or next may take in all, whatever its count (0: no limit).
    std::uint32_t commandStepLimit = 0;
};

class CommandInterpreter {
public:
    CommandInterpreter(DebugSession& session, Console& console, ProgressBar& progress, InterpreterSettings settings,
                       std::optional<SerialLink> serial);

    // Reads the HEX file's debug information (the .cdb beside it, else the
    // .map). False with the reason printed when a file is broken.
    bool UseProgram(const std::string& hexPath);
    // Debug information read elsewhere (a .cdb not beside the HEX file).
    void UseDebugInfo(DebugInfo info, const std::string& hexPath);

    enum class Outcome { Done, Failed, Quit };
    Outcome Execute(std::string_view line);

    // How a command line moves the target: a run (go, until) goes on until
    // something stops it, a step (stepi, step, next, finish) ends by itself.
    enum class Motion { None, Runs, Steps };
    static Motion MotionOf(std::string_view line);
    // Why the last command's run or step stopped; nullopt when it reported
    // no stop.
    std::optional<StopCause> LastStop() const { return lastStop_; }
    // What the function the last finish ran out of returned, until the
    // target moves again.
    struct Returned {
        std::string function;
        debug::Value value;
    };
    const std::optional<Returned>& LastReturned() const { return returned_; }

    // The stop key: stops a running go, or ends a step loop at its next
    // instruction. Callable from any thread.
    void Interrupt();

    // Prints what the chip sent on its serial port since the last call.
    void ShowSerialOutput();

    // Where sources are looked for besides the places sdcc's files name
    // (--source-dir, a launch's sourceDirs and cwd; directory adds more).
    void UseSourceFolders(SourceFolders folders);
    const SourceFolders& SourceSearch() const { return sourceFolders_; }

private:
    using Arguments = std::vector<std::string>;
    Outcome Help(const Arguments& args);
    Outcome Flash(const Arguments& args);
    Outcome Break(const Arguments& args);
    Outcome Delete(const Arguments& args);
    Outcome Enable(const Arguments& args, bool enabled);
    Outcome Info(const Arguments& args);
    Outcome Go(const Arguments& args);
    Outcome Until(const Arguments& args);
    Outcome StepInstructions(const Arguments& args);
    Outcome StepLines(const Arguments& args, bool overCalls);
    Outcome Registers(const Arguments& args);
    Outcome SetRegister(const Arguments& args);
    Outcome Examine(const Arguments& args);
    Outcome WriteMemory(const Arguments& args);
    Outcome Print(const Arguments& args);
    Outcome List(const Arguments& args);
    Outcome Directory(const Arguments& args);
    Outcome Backtrace(const Arguments& args);
    // frame N (direction 0), up [N] (+1), down [N] (-1).
    Outcome SelectFrame(const Arguments& args, int direction);
    Outcome Finish(const Arguments& args);
    Outcome InfoLocals();
    Outcome Display(const Arguments& args);
    Outcome Undisplay(const Arguments& args);
    Outcome Reset(const Arguments& args);
    Outcome Send(const Arguments& args);

    Outcome Fail(const std::string& message);
    bool NeedSession();
    // A code location: "main", "blink.c:42", "42" (a line of the current
    // file), "0x0040" or "*0x0040". nullopt after printing why not.
    std::optional<std::uint16_t> ResolveLocation(const std::string& text, std::string* described);
    void ReportStop(StopCause cause);
    // The end of a step or next: the line, with the function and file when
    // it is not the one the command began in.
    void ShowStepStop(const Function* startFunction);
    // The refusal of a step on a line no path leaves.
    Outcome EndlessLine(const char* command, const SourceLine& line);
    void ShowSourceLine(std::uint16_t pc);
    std::string Describe(std::uint16_t pc) const;  // "main () at blink.c:21" or "0x0040"
    bool ReadCode(std::uint16_t address, unsigned count, std::vector<std::uint8_t>& bytes);
    Outcome ExamineExpression(const Arguments& args);
    // The selected frame's function (the PC's for frame 0); *innermost
    // when its register locals are live.
    const Function* SelectedFunction(bool* innermost);
    // The context for expressions in the selected frame.
    debug::EvaluationContext SelectedContext(debug::TargetView& target);
    debug::Evaluation EvaluateHere(const std::string& expression);
    // "EXPR = value    (type, where)"
    std::string ValueText(const std::string& expression, const debug::Value& value);
    std::string PointedText(const debug::Value& pointer);
    std::string SourceText(const std::string& file, unsigned line);
    // What a stop shows of its line: "46\t<its text>", or where it is when
    // the source cannot be read (where it was looked for, the first time).
    std::string ShownLine(const SourceLine& line, const Function* function);
    bool CheckSessionAlive();
    debug::CallStack WalkStack();
    std::string DescribeFrame(const debug::CallStack& stack, std::size_t index);
    std::optional<std::uint8_t> ReadSp();
    // Runs until the PC is back at returnTo with SP below base; nullopt when
    // single steps (all breakpoints in use) did not get there in time.
    std::optional<StopCause> RunToReturn(std::uint16_t returnTo, std::uint8_t base);
    // After a return: on to the start of a C line (see finish).
    std::optional<StopCause> RunToLineStart(const Function* caller);
    // The display expressions, after every stop.
    void ShowDisplays();

    DebugSession& session_;
    Console& console_;
    ProgressBar& progress_;
    InterpreterSettings settings_;
    std::optional<SerialLink> serial_;
    DebugInfo info_;
    std::string programPath_;
    std::atomic<bool> interrupted_{false};
    std::optional<StopCause> lastStop_;
    std::optional<Returned> returned_;
    // Where the selected outer frame's R0-R7 are kept, as the walk found.
    std::array<std::optional<std::uint8_t>, 8> selectedRegisters_{};
    std::size_t selectedFrame_ = 0;      // for frame-relative commands; 0 after every run
    std::vector<std::string> displays_;  // display's expressions, numbered from 1
    struct LoadedSource {
        SourceLookup where;
        std::string unread;  // why it could not be read
        std::vector<std::string> lines;
        bool missingShown = false;  // a stop has said where it was looked for
    };
    LoadedSource& Source(const std::string& file);
    std::map<std::string, LoadedSource> sources_;  // by the file's name in the debug info
    SourceFolders sourceFolders_;
    // What `list` shows next: around the line of the last stop, else on
    // from the last listing.
    std::string listFile_;
    unsigned listCentre_ = 0;
    unsigned listNext_ = 1;
};

// Splits a command line into words; double quotes keep spaces in a word.
std::vector<std::string> SplitWords(std::string_view line);
// Decimal, 0x hex or trailing-h hex; nullopt when not a number.
std::optional<std::uint32_t> ParseNumber(std::string_view text);

}  // namespace zelkar::tool
