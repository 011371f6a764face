// The call stack: bt (where), frame N, up, down, finish.
#include <cstdio>

#include "debugmodel/call_stack.h"
#include "debugmodel/frame_values.h"
#include "debugmodel/instruction.h"
#include "hosttool/commands/command_interpreter.h"
#include "hosttool/session/session_target_view.h"

namespace zelkar::tool {

namespace {
// SP is a special function register, and the driver's DATA space carries those from offset 0x80
// up, so ReadSp fetches it as a one-byte read there.
constexpr std::uint8_t kSpAddress = 0x81;
}  // namespace

// Walks anew on each call and keeps nothing, so frame indexes hold only until the target runs
// again. That is why callers check selectedFrame_ against the new size.
debug::CallStack CommandInterpreter::WalkStack() {
    SessionTargetView target(session_);
    return debug::WalkCallStack(target, info_);
}

// Takes the whole stack rather than one frame because FrameArguments works from the stack and an
// index. The index must be within stack.frames; it is not checked here.
std::string CommandInterpreter::DescribeFrame(const debug::CallStack& stack, std::size_t index) {
    const debug::StackFrame& frame = stack.frames[index];
    char address[16];
    std::snprintf(address, sizeof address, "0x%04X", frame.pc);
    std::string text = "#" + std::to_string(index) + "  " + address;
    if (frame.function != nullptr) {
        SessionTargetView target(session_);
        text += " in " + debug::FrameName(frame) + " (" + debug::FrameArguments(stack, index, target, info_) + ")";
    }
    if (frame.line != nullptr) text += " at " + frame.line->file + ":" + std::to_string(frame.line->line);
    if (frame.interrupt) text += "  <interrupt>";
    return text;
}

CommandInterpreter::Outcome CommandInterpreter::Backtrace(const Arguments& args) {
    if (!args.empty()) return Fail("usage: bt");
    const debug::CallStack stack = WalkStack();
    if (selectedFrame_ >= stack.frames.size()) selectedFrame_ = 0;
    std::string text;
    for (std::size_t i = 0; i < stack.frames.size(); ++i) {
        // The star marks a selection made with frame, up or down; with the innermost frame
        // selected no row is marked.
        text += (i == selectedFrame_ && selectedFrame_ != 0 ? "*" : "") + DescribeFrame(stack, i) + "\n";
    }
    // A walk that ended anywhere but at main gives its reason, so a short list is not mistaken for
    // the full stack.
    if (stack.end != debug::WalkEnd::kMain)
        text += "(no frames further out: " + std::string(debug::WalkEndText(stack.end)) + ")\n";
    console_.Print(text);
    return Outcome::Done;
}

// A direction of 0 means frame N, a positive one up and a negative one down. The selection changes
// only after both range checks pass, so a refused command leaves it as it was.
CommandInterpreter::Outcome CommandInterpreter::SelectFrame(const Arguments& args, int direction) {
    const debug::CallStack stack = WalkStack();
    long long wanted = 0;
    if (direction == 0) {
        const auto n = args.size() == 1 ? ParseNumber(args[0]) : std::nullopt;
        if (!n) return Fail("usage: frame N");
        wanted = *n;
    } else {
        std::uint32_t steps = 1;
        if (!args.empty()) {
            const auto n = args.size() == 1 ? ParseNumber(args[0]) : std::nullopt;
            if (!n) return Fail(std::string("usage: ") + (direction > 0 ? "up" : "down") + " [N]");
            steps = *n;
        }
        // Worked out in signed 64 bits so that going too far down turns negative instead of
        // wrapping: down 3 from frame 1 gives -2, which is reported as already innermost.
        wanted = static_cast<long long>(selectedFrame_) + direction * static_cast<long long>(steps);
    }
    if (wanted < 0) return Fail("already at the innermost frame");
    if (wanted >= static_cast<long long>(stack.frames.size())) {
        return Fail(direction == 0 ? "no frame " + std::to_string(wanted) + "; bt lists them"
                                   : std::string("already at the outermost frame"));
    }
    selectedFrame_ = static_cast<std::size_t>(wanted);
    console_.Print(DescribeFrame(stack, selectedFrame_) + "\n");
    if (const SourceLine* line = stack.frames[selectedFrame_].line) {
        console_.Print(ShownLine(*line, stack.frames[selectedFrame_].function));
    }
    return Outcome::Done;
}

// Gives nullopt when the read fails or does not yield exactly one byte; the run loops turn that
// into StopCause::Other.
std::optional<std::uint8_t> CommandInterpreter::ReadSp() {
    std::vector<std::uint8_t> sp;
    if (!session_.Read(SpaceAddress(kSpaceData, kSpAddress), 1, sp) || sp.size() != 1) return std::nullopt;
    return sp[0];
}

// Until the PC is back at returnTo with SP below base (the frame's return
// address popped): a recursive call that reaches the same address deeper
// is run on. With all five hardware breakpoints in use there is no slot for
// the temporary one: single steps instead.
std::optional<StopCause> CommandInterpreter::RunToReturn(std::uint16_t returnTo, std::uint8_t base) {
    // Disabled breakpoints take no slot: with four enabled, the fifth is free for the temporary
    // one and the target can run at full speed.
    unsigned enabled = 0;
    for (const Breakpoint& b : session_.Breakpoints()) enabled += session_.Enabled(b) ? 1 : 0;
    for (unsigned steps = 0;;) {
        if (interrupted_) return StopCause::Interrupted;
        if (enabled >= 5) {
            // The only way to nullopt, so callers can report it as the instruction limit being
            // passed. The limit counts steps made here; the other branch is bounded by the timeout
            // of each Go.
            if (++steps > settings_.lineStepLimit) return std::nullopt;
            session_.StepInstruction();
            // Stepped, the user's breakpoints are checked here, as the probe would.
            if (session_.BreakpointAt(session_.Pc()) != nullptr && session_.Pc() != returnTo) {
                return StopCause::Breakpoint;
            }
        } else {
            const StopCause cause = session_.Go(returnTo, settings_.goTimeoutMs);
            // A user breakpoint, a timeout or the stop key ends the run early, and the cause is
            // passed on for the caller to report.
            if (cause != StopCause::UntilReached) return cause;
        }
        const auto sp = ReadSp();
        if (!sp) return StopCause::Other;
        if (session_.Pc() == returnTo && *sp < base) return StopCause::UntilReached;
    }
}

CommandInterpreter::Outcome CommandInterpreter::Finish(const Arguments& args) {
    if (!args.empty()) return Fail("usage: finish");
    const debug::CallStack stack = WalkStack();
    const std::size_t index = selectedFrame_ < stack.frames.size() ? selectedFrame_ : 0;
    const debug::StackFrame& frame = stack.frames[index];
    // The frame further out supplies the address to run to and base tells the awaited return from
    // a deeper one; without either, finish has no end to run for.
    if (index + 1 >= stack.frames.size() || !frame.base) {
        const std::string name = frame.function != nullptr ? "\"" + debug::FrameName(frame) + "\"" : "this frame";
        return Fail("finish: " + name + " is the outermost frame known" +
                    (stack.end == debug::WalkEnd::kMain ? std::string()
                                                        : std::string(" (") + debug::WalkEndText(stack.end) + ")"));
    }
    console_.Print("Run till exit from " + DescribeFrame(stack, index) + "\n");
    const tool::Function* returning = frame.function;
    const tool::Function* caller = stack.frames[index + 1].function;
    auto cause = RunToReturn(stack.frames[index + 1].pc, *frame.base);
    // The run has changed the stack, so the old index no longer names the same frame.
    selectedFrame_ = 0;
    if (!cause) {
        return Fail("finish: the frame did not return within " + std::to_string(settings_.lineStepLimit) +
                    " instructions; stopped at " + Describe(session_.Pc()));
    }
    std::string returned;
    // Fetched right at the return, before RunToLineStart executes caller code that may overwrite
    // the registers holding the value. A stop for any other cause means the function has not
    // returned, so there is nothing to fetch.
    if (*cause == StopCause::UntilReached && returning != nullptr && !stack.frames[index].library) {
        SessionTargetView target(session_);
        if (auto value = debug::ReturnedValue(target, info_, *returning)) {
            returned = "Value returned is " + debug::FormatValue(*value, info_) + "\n";
            returned_ = Returned{returning->name, std::move(*value)};
        }
    }
    // On to the start of the caller's next line, so that what the caller
    // does with the call's end (its POPs of the registers it saved) has run.
    if (*cause == StopCause::UntilReached && caller != nullptr && info_.LineAt(session_.Pc()) != nullptr) {
        cause = RunToLineStart(caller);
        if (!cause) {
            return Fail("finish: no C line after " + std::to_string(settings_.lineStepLimit) +
                        " instructions; stopped at " + Describe(session_.Pc()));
        }
    }
    ReportStop(*cause);
    console_.Print(returned);
    return Outcome::Done;
}

// Single instructions, a call run to its return, until the PC is on the
// first address of a C line that is not in an interrupt handler (one
// taken on the way runs to its end) unless the caller is one.
std::optional<StopCause> CommandInterpreter::RunToLineStart(const Function* caller) {
    // The position is tested before anything executes, so a PC already on a line start returns at
    // once. A whole call counts as one step towards the limit. The caller must not be null, as its
    // interrupt flag is read.
    for (unsigned steps = 0; ++steps <= settings_.lineStepLimit;) {
        if (interrupted_) return StopCause::Interrupted;
        const std::uint16_t pc = session_.Pc();
        if (info_.IsLineStart(pc)) {
            const Function* here = info_.FunctionAt(pc);
            if (here != nullptr && (!here->interrupt || caller->interrupt)) return StopCause::UntilReached;
        }
        std::vector<std::uint8_t> code;
        // Three bytes cover the longest 8051 instruction.
        if (!ReadCode(pc, 3, code)) return StopCause::Other;
        const debug::Instruction in = debug::Decode(code, pc);
        if (in.IsCall()) {
            const auto sp = ReadSp();
            if (!sp) return StopCause::Other;
            // One above the present SP is the base to return below. With SP at 0x30, the call
            // pushes two bytes to reach 0x32 and its RET brings back 0x30, which is below 0x31; a
            // recursive pass through the same address has a higher SP and is run on.
            const auto cause = RunToReturn(in.Next(), static_cast<std::uint8_t>(*sp + 1));
            if (!cause || *cause != StopCause::UntilReached) return cause;
        } else {
            session_.StepInstruction();
            if (session_.BreakpointAt(session_.Pc()) != nullptr) return StopCause::Breakpoint;
        }
    }
    return std::nullopt;
}

}  // namespace zelkar::tool
