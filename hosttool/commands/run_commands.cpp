// go, until, reset and the stop report.
#include "hosttool/commands/command_interpreter.h"

#include <cstdio>

namespace zelkar::tool {

// Without arguments the run is bounded by goTimeoutMs. With go for MS the time asked for is used,
// cut to goForLimitMs unless that is 0, which means no cap: a limit of 5000 turns 8000 into 5000.
CommandInterpreter::Outcome CommandInterpreter::Go(const Arguments& args) {
    unsigned stopAfter = settings_.goTimeoutMs;
    bool timed = false;
    if (!args.empty()) {
        const auto ms = args.size() == 2 && args[0] == "for" ? ParseNumber(args[1]) : std::nullopt;
        if (!ms || *ms == 0) return Fail("usage: go [for MS]");
        stopAfter = settings_.goForLimitMs != 0 && *ms > settings_.goForLimitMs ? settings_.goForLimitMs : *ms;
        timed = true;
    }
    const StopCause cause = session_.Go(std::nullopt, stopAfter);
    // Running out the time is the expected end of go for, so it is not reported with the "Still
    // running" text, which would also quote goTimeoutMs instead of the time asked for.
    const bool ranItsTime = cause == StopCause::TimedOut && timed;
    ReportStop(ranItsTime ? StopCause::Interrupted : cause);
    // Reported as stopped, yet no stop was pressed: a caller that presses
    // one itself must not take this for its own.
    if (ranItsTime) lastStop_ = StopCause::TimedOut;
    return Outcome::Done;
}

CommandInterpreter::Outcome CommandInterpreter::Until(const Arguments& args) {
    if (args.size() != 1) return Fail("usage: until LOCATION");
    std::string described;
    const auto address = ResolveLocation(args[0], &described);
    if (!address) return Outcome::Failed;
    // A breakpoint or the timeout can come before the location does, so the cause Go returns is
    // reported rather than assumed.
    ReportStop(session_.Go(address, settings_.goTimeoutMs));
    return Outcome::Done;
}

CommandInterpreter::Outcome CommandInterpreter::Reset(const Arguments&) {
    session_.Reset();
    console_.Print("Target reset; PC " + Describe(session_.Pc()) + "\n");
    return Outcome::Done;
}

// Records the cause in lastStop_, then prints the place, the source line and the displays, in that
// order. Go overwrites lastStop_ afterwards in one case, so that assignment must stay behind this
// call.
void CommandInterpreter::ReportStop(StopCause cause) {
    lastStop_ = cause;
    const std::uint16_t pc = session_.Pc();
    std::string text;
    switch (cause) {
        case StopCause::Breakpoint: {
            const Breakpoint* hit = session_.BreakpointAt(pc);
            // Shows number 0 when no breakpoint is found at the PC.
            text = "Breakpoint " + std::to_string(hit != nullptr ? hit->number : 0) + ", ";
            break;
        }
        case StopCause::Interrupted: text = "Stopped by the stop key, "; break;
        case StopCause::UntilReached: text = "Reached, "; break;
        case StopCause::TimedOut:
            text = "Still running after " + std::to_string(settings_.goTimeoutMs) + " ms: stopped, ";
            break;
        default: text = "Stopped, "; break;
    }
    console_.Print(text + Describe(pc) + "\n");
    ShowSourceLine(pc);
    ShowDisplays();
}

// Adds only what the symbols know: a bare address, then the function or else a label, then file
// and line, as in 0x0123 in main () at main.c:12.
std::string CommandInterpreter::Describe(std::uint16_t pc) const {
    char address[16];
    std::snprintf(address, sizeof address, "0x%04X", pc);
    std::string text = address;
    if (const Function* function = info_.FunctionAt(pc)) {
        text += " in " + function->name + " ()";
    } else if (const auto label = info_.CodeName(pc)) {
        text += " in " + *label;  // startup or library code: its nearest label
    }
    if (const SourceLine* line = info_.LineAt(pc)) text += " at " + line->file + ":" + std::to_string(line->line);
    return text;
}

void CommandInterpreter::ShowSourceLine(std::uint16_t pc) {
    const SourceLine* line = info_.LineAt(pc);
    // Code without a C line prints nothing and leaves the listing position where it was.
    if (line == nullptr) return;
    listFile_ = line->file;
    listCentre_ = line->line;
    console_.Print(ShownLine(*line, info_.FunctionAt(pc)));
}

}  // namespace zelkar::tool
