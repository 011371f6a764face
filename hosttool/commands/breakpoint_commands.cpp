// break, delete, enable, disable, info break, and how a location is named.
#include "hosttool/commands/command_interpreter.h"

#include <cstdio>

#include "debugmodel/step_rules.h"
#include "hosttool/session/session_target_view.h"

namespace zelkar::tool {

// Turns the words after break, delete, enable, disable and info into calls on the session's
// breakpoints. Break passes its first word to ResolveLocation, which tries a 0x address, then
// FILE:LINE or a bare line, then a function name, and yields a 16-bit code address. When
// ResolveLocation returns nullopt it has already printed the reason, so a caller just fails
// without a second message. The session holds the breakpoints and decides whether a number exists;
// the methods here check the form of the words and print the result.
std::optional<std::uint16_t> CommandInterpreter::ResolveLocation(const std::string& text, std::string* described) {
    *described = text;
    std::string_view spec = text;
    if (!spec.empty() && spec[0] == '*') spec.remove_prefix(1);
    // A word starting with 0x is settled here: a bad or too large one, such as 0x10000, is an
    // error and does not go on to the function lookup.
    if (spec.size() > 2 && spec[0] == '0' && (spec[1] == 'x' || spec[1] == 'X')) {
        const auto address = ParseNumber(spec);
        if (!address || *address > 0xFFFF) {
            Fail(debug::QuotedExcerpt(text) + " is not a CODE address (0x0000-0xFFFF)");
            return std::nullopt;
        }
        return static_cast<std::uint16_t>(*address);
    }
    std::string file;
    std::string_view lineText;
    // Searching from the right splits at the last colon, so a file name may hold one itself:
    // C:\src\blink.c:42 gives C:\src\blink.c and 42.
    const auto colon = spec.rfind(':');
    if (colon != std::string_view::npos) {
        file = std::string(spec.substr(0, colon));
        lineText = spec.substr(colon + 1);
    } else if (ParseNumber(spec) && std::isdigit(static_cast<unsigned char>(spec[0]))) {
        // The leading digit matters because ParseNumber also takes trailing-h hex: a function
        // named each would read as 0xEAC. A C name cannot start with a digit, so no function is
        // hidden by this branch.
        lineText = spec;
        const SourceLine* current = info_.LineAt(session_.Pc());
        // The file last listed wins over the file at the PC, so a bare number means a line of what
        // the user is looking at.
        file = !listFile_.empty() ? listFile_ : current != nullptr ? current->file : "";
        if (file.empty()) {
            Fail("no current source file for line " + text + "; name it as FILE:LINE");
            return std::nullopt;
        }
    }
    // The colon test catches "blink.c:", whose line part is empty: it fails below as a bad
    // FILE:LINE instead of being looked up as a function.
    if (!lineText.empty() || colon != std::string_view::npos) {
        const auto line = ParseNumber(lineText);
        if (!line) {
            Fail(debug::QuotedExcerpt(text) + " is not FILE:LINE");
            return std::nullopt;
        }
        if (!info_.HasLines()) {
            Fail("no line information for " + text + ": the .cdb file sdcc --debug writes is not beside the HEX file");
            return std::nullopt;
        }
        // The line that really has code may lie below the one asked for; described is built from
        // it, so it names the place used.
        unsigned actual = 0;
        const auto address = info_.AddressOfLine(file, *line, &actual);
        if (!address) {
            Fail("no code for line " + std::to_string(*line) + " of " + file + " (or below it)");
            return std::nullopt;
        }
        *described = file + ":" + std::to_string(actual);
        return static_cast<std::uint16_t>(*address);
    }
    const Function* function = info_.FindFunction(spec);
    if (function == nullptr || !function->start) {
        if (!info_.HasSymbols()) {
            Fail("unknown location " + debug::QuotedExcerpt(text) +
                 ": no symbols (no .cdb or .map beside the HEX file)");
        } else {
            Fail("unknown function " + debug::QuotedExcerpt(text));
        }
        return std::nullopt;
    }
    // As gdb does: past the prologue, at the body's first line.
    SessionTargetView target(session_);
    return debug::BodyStart(target, info_, *function);
}

CommandInterpreter::Outcome CommandInterpreter::Break(const Arguments& args) {
    if (args.empty()) return Fail("usage: break LOCATION [pass N]");
    std::int32_t passCount = 1;
    if (args.size() == 3 && args[1] == "pass") {
        const auto n = ParseNumber(args[2]);
        // The upper bound keeps the cast to a signed 32-bit count from overflowing.
        if (!n || *n == 0 || *n > 0x7FFFFFFF) return Fail("a pass count is a number from 1 up");
        passCount = static_cast<std::int32_t>(*n);
    } else if (args.size() != 1) {
        return Fail("usage: break LOCATION [pass N]");
    }
    std::string described;
    const auto address = ResolveLocation(args[0], &described);
    if (!address) return Outcome::Failed;
    std::string error;
    if (!session_.AddBreakpoint(*address, passCount, described, &error)) return Fail(error);
    // Takes the last entry for the new one, which relies on a successful AddBreakpoint appending
    // to the list.
    const Breakpoint& added = session_.Breakpoints().back();
    std::string text = "Breakpoint " + std::to_string(added.number) + " at " + Describe(*address);
    if (passCount > 1) text += ", pass count " + std::to_string(passCount);
    console_.Print(text + "\n");
    return Outcome::Done;
}

CommandInterpreter::Outcome CommandInterpreter::Delete(const Arguments& args) {
    // A wrong word count and a word that is no number both become nullopt and share the usage
    // message. Hex is accepted too: delete 0x10 means breakpoint 16.
    const auto number = args.size() == 1 ? ParseNumber(args[0]) : std::nullopt;
    if (!number) return Fail("usage: delete N");
    if (!session_.DeleteBreakpoint(static_cast<int>(*number))) return Fail("no breakpoint " + args[0]);
    console_.Print("Deleted breakpoint " + args[0] + "\n");
    return Outcome::Done;
}

CommandInterpreter::Outcome CommandInterpreter::Enable(const Arguments& args, bool enabled) {
    const auto number = args.size() == 1 ? ParseNumber(args[0]) : std::nullopt;
    if (!number) return Fail(enabled ? "usage: enable N" : "usage: disable N");
    if (!session_.EnableBreakpoint(static_cast<int>(*number), enabled)) return Fail("no breakpoint " + args[0]);
    console_.Print((enabled ? "Enabled breakpoint " : "Disabled breakpoint ") + args[0] + "\n");
    return Outcome::Done;
}

CommandInterpreter::Outcome CommandInterpreter::Info(const Arguments& args) {
    if (args.size() == 1 && (args[0] == "registers" || args[0] == "regs")) return Registers({});
    if (args.size() == 1 && args[0] == "locals") return InfoLocals();
    if (args.size() != 1 || (args[0] != "break" && args[0] != "breakpoints" && args[0] != "b")) {
        return Fail("usage: info break | info registers | info locals");
    }
    const auto& breakpoints = session_.Breakpoints();
    if (breakpoints.empty()) {
        console_.Print("No breakpoints.\n");
        return Outcome::Done;
    }
    std::string text = "Num  Enb  Address  Pass      Where\n";
    for (const Breakpoint& breakpoint : breakpoints) {
        // Holds just the fixed columns. The Where text can have any length, so it is appended to
        // the string outside this buffer.
        char row[64];
        // The temporary string behind c_str() lives until the end of this whole statement, so the
        // pointer is still valid while snprintf reads it.
        std::snprintf(
            row, sizeof row, "%-4d %-4s 0x%04X   %-9s ", breakpoint.number, session_.Enabled(breakpoint) ? "y" : "n",
            static_cast<unsigned>(breakpoint.address & kOffsetMask),
            (std::to_string(session_.RemainingPassCount(breakpoint)) + "/" + std::to_string(breakpoint.passCount))
                .c_str());
        text += row + Describe(static_cast<std::uint16_t>(breakpoint.address & kOffsetMask)) + "\n";
    }
    console_.Print(text);
    return Outcome::Done;
}

}  // namespace zelkar::tool
