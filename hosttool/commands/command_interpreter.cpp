// Parsing, dispatch and help; the commands themselves are in the files
// named after what they do.
#include "hosttool/commands/command_interpreter.h"

#include <cctype>
#include <cstdlib>

namespace zelkar::tool {

namespace {

// Splits a command line into words, picks the method that runs it, and supplies the help, error
// and serial output the commands share. Execute is the way in: it clears the state of the previous
// command, dispatches on the first word, then shows what the chip sent and checks that the driver
// has not ended the session. Commands that can do without a session are matched ahead of
// NeedSession, the others after it. UseDebugInfo replaces the symbols and, with them, the cached
// sources and current file. Fail prints an error and returns Failed, so a command can end with it
// in one statement.
struct CommandHelp {
    const char* usage;
    const char* what;
};

// Help prints the rows in this order and matches its argument against the start of usage, so a row
// has to begin with the command word it should be found by.
constexpr CommandHelp kHelp[] = {
    {"flash FILE.hex [no-erase] [no-program] [no-verify]", "erase, program and verify the chip's flash"},
    {"break LOCATION [pass N]", "stop when LOCATION is reached (the Nth time with a pass count)"},
    {"delete N | enable N | disable N", "remove, enable or disable breakpoint N"},
    {"info break", "list the breakpoints with their pass counts"},
    {"go [for MS]", "run until a breakpoint, Ctrl-C, or MS milliseconds"},
    {"until LOCATION", "run until LOCATION (or a breakpoint)"},
    {"stepi [N]", "execute N machine instructions (default 1)"},
    {"step [N]", "execute to the start of another C line, into functions that have lines"},
    {"next [N]", "execute to the start of another C line, over function calls"},
    {"regs", "the registers; values changed since the last stop are marked"},
    {"set REG VALUE", "change a register (r0-r7, a, b, sp, dptr, pc, psw and its flags)"},
    {"x SPACE ADDR [LEN]", "dump memory: code, xdata, pdata, data, idata or sfr; ADDR may be a symbol"},
    {"x EXPR [LEN]", "dump the object EXPR names, or what a pointer points at"},
    {"write SPACE ADDR BYTE...", "write bytes to memory and read them back"},
    {"print EXPR", "a C expression over the selected frame's variables, the file's and the globals"},
    {"list [LOCATION]", "the source around the current line or LOCATION"},
    {"directory [DIR]...", "look for sources in DIR too; alone: where sources are looked for"},
    {"bt", "the call stack, innermost frame first (also: where)"},
    {"frame N | up [N] | down [N]", "select a frame of the call stack for print and info locals"},
    {"finish", "run until the selected frame returns"},
    {"info locals", "the locals and parameters of the selected frame"},
    {"display [EXPR]", "print EXPR at every stop; without EXPR, show them all now"},
    {"undisplay N", "stop displaying expression N"},
    {"send TEXT", "send TEXT to the simulated chip's serial port (\\n, \\r, \\t and \\\\ allowed)"},
    {"reset", "reset the target; it starts over from 0000h"},
    {"quit", "end the session (the options are written back) and leave"},
};

}  // namespace

// Walks the line once with two flags: quoted keeps white space in the word, inWord tells an empty
// word from no word. Quotes may open in mid-word and are dropped, so a" b"c is the single word a
// bc. An unclosed quote runs to the end of the line. Backslashes pass through untouched; Send
// interprets them later.
std::vector<std::string> SplitWords(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            // Set even if nothing follows, so that "" yields an empty word instead of vanishing.
            inWord = true;
        } else if (!quoted && std::isspace(static_cast<unsigned char>(c))) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

// Works out the base from the prefix or suffix, strips it, and checks the digits before
// converting. 10 is ten, while 0x10 and 10h are both sixteen; 010 is ten as well, since the base
// is passed explicitly and a leading zero does not mean octal. Signs are refused.
std::optional<std::uint32_t> ParseNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string digits(text);
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2);
        base = 16;
    } else if (digits.size() > 1 && (digits.back() == 'h' || digits.back() == 'H')) {
        digits.pop_back();
        base = 16;
    }
    // Eight digits are what a 32-bit value needs in hex. The limit holds for decimal too, which
    // therefore ends at 99999999; larger values have to be written in hex. Leading zeros count as
    // digits.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    // strtoul would skip leading blanks, take a sign and stop quietly at the first bad character,
    // turning 12ab into 12, so every character is checked first.
    for (char c : digits) {
        if (base == 16 ? !std::isxdigit(static_cast<unsigned char>(c)) : !std::isdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
    }
    const unsigned long value = std::strtoul(digits.c_str(), nullptr, base);
    if (value > 0xFFFFFFFFul) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

CommandInterpreter::CommandInterpreter(DebugSession& session, Console& console, ProgressBar& progress,
                                       InterpreterSettings settings, std::optional<SerialLink> serial)
    : session_(session), console_(console), progress_(progress), settings_(settings), serial_(std::move(serial)) {}

// On failure the debug information already in use stays in place, because UseDebugInfo is reached
// only after a successful load.
bool CommandInterpreter::UseProgram(const std::string& hexPath) {
    std::string error;
    std::optional<DebugInfo> info = DebugInfo::LoadBeside(hexPath, &error);
    if (!info) {
        console_.Error("zelkar: " + error + "\n");
        return false;
    }
    UseDebugInfo(std::move(*info), hexPath);
    return true;
}

// Takes the information over by move. An empty answer from MismatchWith means the symbols fit the
// HEX file; otherwise a warning is printed and an empty DebugInfo is stored, while the program
// path is still set.
void CommandInterpreter::UseDebugInfo(DebugInfo info, const std::string& hexPath) {
    // Symbols of another program or build would place breakpoints in the wrong code: none is better.
    if (const std::string foreign = info.HasSymbols() ? info.MismatchWith(hexPath) : std::string(); !foreign.empty()) {
        console_.Error("zelkar: warning: " + foreign + "; going on without its symbols\n");
        info = DebugInfo();
    }
    info_ = std::move(info);
    programPath_ = hexPath;
    // The cache is keyed by file name, and another program may use the same names, so old text
    // must not survive. Clearing listFile_ likewise keeps a bare line number from meaning a file
    // of the previous program.
    sources_.clear();
    listFile_.clear();
    if (info_.HasSymbols()) console_.Print("Symbols from " + info_.Origin() + "\n");
}

namespace {

struct RunningCommand {
    const char* name;
    CommandInterpreter::Motion motion;
};

// Each alias needs its own row, since MotionOf compares whole words. Execute has its own list of
// the same spellings: an alias added there but not here would run the target without resetting the
// selected frame and the last returned value.
constexpr RunningCommand kRunningCommands[] = {
    {"go", CommandInterpreter::Motion::Runs},       {"g", CommandInterpreter::Motion::Runs},
    {"continue", CommandInterpreter::Motion::Runs}, {"c", CommandInterpreter::Motion::Runs},
    {"until", CommandInterpreter::Motion::Runs},    {"u", CommandInterpreter::Motion::Runs},
    {"stepi", CommandInterpreter::Motion::Steps},   {"si", CommandInterpreter::Motion::Steps},
    {"step", CommandInterpreter::Motion::Steps},    {"s", CommandInterpreter::Motion::Steps},
    {"next", CommandInterpreter::Motion::Steps},    {"n", CommandInterpreter::Motion::Steps},
    {"finish", CommandInterpreter::Motion::Steps},
};

}  // namespace

// Judges by the first word alone and leaves the arguments unchecked, so a line can be classified
// before it is executed. Blank lines and unknown words give None.
CommandInterpreter::Motion CommandInterpreter::MotionOf(std::string_view line) {
    const Arguments words = SplitWords(line);
    if (words.empty()) return Motion::None;
    for (const RunningCommand& running : kRunningCommands) {
        if (words[0] == running.name) return running.motion;
    }
    return Motion::None;
}

CommandInterpreter::Outcome CommandInterpreter::Execute(std::string_view line) {
    const Arguments words = SplitWords(line);
    // If the first word is "", reading index 0 of the empty string gives the null character, which
    // std::string allows. Blank and # lines return before any state below is touched, so LastStop
    // still tells of the command before them.
    if (words.empty() || words[0][0] == '#') return Outcome::Done;
    // Cleared before dispatch, so a stop key pressed during an earlier command does not end this
    // one at once.
    interrupted_ = false;
    lastStop_.reset();
    const std::string& command = words[0];
    // A run leaves the frames it started from behind (finish starts from
    // the selected one and leaves it itself).
    if ((MotionOf(command) != Motion::None && command != "finish") || command == "reset" || command == "flash") {
        selectedFrame_ = 0;
    }
    // Unlike the frame above, this is dropped for finish too: the value held belongs to an earlier
    // finish. It is gone even if the command then fails.
    if (MotionOf(command) != Motion::None || command == "reset" || command == "flash") returned_.reset();
    const Arguments args(words.begin() + 1, words.end());
    Outcome outcome;
    if (command == "help" || command == "h" || command == "?") {
        outcome = Help(args);
    } else if (command == "quit" || command == "q" || command == "exit") {
        return Outcome::Quit;
    } else if (command == "flash") {
        outcome = Flash(args);
    } else if (command == "send") {
        outcome = Send(args);
    } else if (command == "directory" || command == "dir") {
        outcome = Directory(args);
    } else if (!NeedSession()) {
        // NeedSession has printed the reason. As this test precedes the remaining names, a
        // mistyped command without a session is reported as a missing session, not as unknown.
        return Outcome::Failed;
    } else if (command == "break" || command == "b") {
        outcome = Break(args);
    } else if (command == "delete" || command == "d") {
        outcome = Delete(args);
    } else if (command == "enable" || command == "disable") {
        outcome = Enable(args, command == "enable");
    } else if (command == "info" || command == "i") {
        outcome = Info(args);
    } else if (command == "go" || command == "g" || command == "continue" || command == "c") {
        outcome = Go(args);
    } else if (command == "until" || command == "u") {
        outcome = Until(args);
    } else if (command == "stepi" || command == "si") {
        outcome = StepInstructions(args);
    } else if (command == "step" || command == "s") {
        outcome = StepLines(args, false);
    } else if (command == "next" || command == "n") {
        outcome = StepLines(args, true);
    } else if (command == "regs" || command == "registers") {
        outcome = Registers(args);
    } else if (command == "set") {
        outcome = SetRegister(args);
    } else if (command == "x") {
        outcome = Examine(args);
    } else if (command == "write") {
        outcome = WriteMemory(args);
    } else if (command == "print" || command == "p") {
        outcome = Print(args);
    } else if (command == "list" || command == "l") {
        outcome = List(args);
    } else if (command == "where" || command == "bt" || command == "backtrace") {
        outcome = Backtrace(args);
    } else if (command == "frame" || command == "f") {
        outcome = SelectFrame(args, 0);
    } else if (command == "up") {
        outcome = SelectFrame(args, 1);
    } else if (command == "down") {
        outcome = SelectFrame(args, -1);
    } else if (command == "finish") {
        outcome = Finish(args);
    } else if (command == "display") {
        outcome = Display(args);
    } else if (command == "undisplay") {
        outcome = Undisplay(args);
    } else if (command == "reset") {
        outcome = Reset(args);
    } else {
        return Fail("unknown command " + debug::QuotedExcerpt(command) + "; \"help\" lists the commands");
    }
    // Serial text comes first, so what the chip sent is still shown ahead of the message that the
    // session ended. An ended session turns even a Done outcome into Failed.
    ShowSerialOutput();
    if (outcome != Outcome::Quit && !CheckSessionAlive()) return Outcome::Failed;
    return outcome;
}

CommandInterpreter::Outcome CommandInterpreter::Help(const Arguments& args) {
    std::string text;
    for (const CommandHelp& help : kHelp) {
        // Keeps the rows whose usage starts with the argument: help st shows stepi and step.
        if (!args.empty() && std::string_view(help.usage).find(args[0]) != 0) continue;
        std::string usage = help.usage;
        // The size test matters because resize would cut a longer usage; such a row just pushes
        // its description to the right.
        if (usage.size() < 34) usage.resize(34, ' ');
        text += "  " + usage + " " + help.what + "\n";
    }
    // Empty text implies an argument was given, since without one every row is kept; that makes
    // args[0] valid here.
    if (text.empty()) return Fail("no command " + debug::QuotedExcerpt(args[0]));
    if (args.empty()) {
        text +=
            "LOCATION is a function (main), FILE:LINE (blink.c:42), a LINE of the current file, or an\n"
            "address (0x0040). step and next single-step machine instructions until the PC reaches\n"
            "the first address of another C line; they need the .cdb file sdcc --debug writes\n"
            "beside the HEX file. Ctrl-C stops a running go or step.\n";
    }
    console_.Print(text);
    return Outcome::Done;
}

// The progress bar is closed before the message is written. ResolveLocation, NeedSession and
// CheckSessionAlive ignore the returned Failed and report failure in their own return type.
CommandInterpreter::Outcome CommandInterpreter::Fail(const std::string& message) {
    progress_.Close();
    console_.Error("error: " + message + "\n");
    return Outcome::Failed;
}

bool CommandInterpreter::NeedSession() {
    if (session_.Started() && !session_.EndedByDriver()) return true;
    Fail("no debug session: the probe is not connected");
    return false;
}

// Unlike NeedSession this does not ask whether a session was started, because it also runs after
// commands such as directory that work without one.
bool CommandInterpreter::CheckSessionAlive() {
    if (!session_.EndedByDriver()) return true;
    Fail("the driver ended the session: the probe stopped answering or was unplugged");
    return false;
}

void CommandInterpreter::Interrupt() {
    // Set before the stop request, so code that sees the session stop because of this call also
    // finds the flag set. It is atomic since the call may come from another thread.
    interrupted_ = true;
    session_.RequestStop();
}

void CommandInterpreter::ShowSerialOutput() {
    // Both the link and its function are tested, because calling an empty std::function throws.
    if (!serial_ || !serial_->take) return;
    const std::string text = serial_->take();
    if (text.empty()) return;
    std::string shown;
    for (char c : text) {
        if (c == '\r') continue;
        // The cast is needed where char is signed: bytes from 0x80 up would be negative and count
        // as control characters. They pass unchanged, so UTF-8 text stays readable.
        if (c == '\n' || c == '\t' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)) {
            shown += c;
        } else {
            // An escape takes four characters and the terminating null: byte 0x07 becomes \x07.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
            shown += escaped;
        }
    }
    std::string lines;
    std::size_t start = 0;
    // Prefixes each line separately. "ab\ncd" gives two serial> lines; a final newline adds no
    // empty one, because start then equals the size. Unfinished text is closed with a newline, so
    // its remainder appears under a new prefix next time.
    while (start < shown.size()) {
        const std::size_t end = shown.find('\n', start);
        lines += "serial> " + shown.substr(start, end == std::string::npos ? std::string::npos : end - start) + "\n";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    console_.Print(lines);
}

CommandInterpreter::Outcome CommandInterpreter::Send(const Arguments& args) {
    if (!serial_ || !serial_->feed)
        return Fail("send needs the simulated probe (--sim): a real chip's serial port is not on the probe");
    if (args.empty()) return Fail("usage: send TEXT");
    std::string text;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The splitter removed the blanks between words, so one space is put back; a run of spaces
        // survives only inside quotes.
        if (i > 0) text += ' ';
        const std::string& word = args[i];
        for (std::size_t j = 0; j < word.size(); ++j) {
            if (word[j] == '\\' && j + 1 < word.size()) {
                const char next = word[++j];
                text += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
            } else {
                text += word[j];
            }
        }
    }
    serial_->feed(text);
    // Counts bytes after the escapes are replaced: a\n typed as three characters reports 2.
    console_.Print("sent " + std::to_string(text.size()) + " bytes to the serial port\n");
    return Outcome::Done;
}

}  // namespace zelkar::tool
