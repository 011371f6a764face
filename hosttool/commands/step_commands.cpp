// Stepping by machine instruction and by C line.
#include <cstdio>
#include <set>

#include "debugmodel/instruction.h"
#include "debugmodel/step_rules.h"
#include "hosttool/commands/command_interpreter.h"
#include "hosttool/session/session_target_view.h"

namespace zelkar::tool {

CommandInterpreter::Outcome CommandInterpreter::StepInstructions(const Arguments& args) {
    std::uint32_t count = 1;
    if (!args.empty()) {
        const auto n = ParseNumber(args[0]);
        if (!n || *n == 0 || args.size() > 1) return Fail("usage: stepi [N]");
        count = *n;
    }
    if (settings_.commandStepLimit != 0 && count > settings_.commandStepLimit) count = settings_.commandStepLimit;
    for (std::uint32_t i = 0; i < count && !interrupted_; ++i) session_.StepInstruction();
    console_.Print(Describe(session_.Pc()) + "\n");
    ShowSourceLine(session_.Pc());
    ShowDisplays();
    return Outcome::Done;
}

// Single instructions until the PC stands on the first address of another C
// line: a loop within one line runs to its end. A line no path leaves is
// told at once; any other endless one ends at the step limit or the stop
// key. A call is run at full speed to its return address when stepping
// over, or when the function called has no C lines (library code); an
// interrupt taken on the way is run to its return (only a breakpoint in the
// handler stops there). A function entered stops after its prologue, at its
// body's first line.
CommandInterpreter::Outcome CommandInterpreter::StepLines(const Arguments& args, bool overCalls) {
    const char* name = overCalls ? "next" : "step";
    std::uint32_t count = 1;
    if (!args.empty()) {
        const auto n = ParseNumber(args[0]);
        if (!n || *n == 0 || args.size() > 1) return Fail(std::string("usage: ") + name + " [N]");
        count = *n;
    }
    if (!info_.HasLines()) {
        return Fail(std::string(name) +
                    " steps by C line and needs the .cdb file sdcc --debug writes beside the HEX file; "
                    "stepi steps by instruction");
    }
    SessionTargetView target(session_);
    const Function* startFunction = info_.FunctionAt(session_.Pc());
    std::uint32_t commandSteps = 0;
    for (std::uint32_t repeat = 0; repeat < count; ++repeat) {
        const SourceLine* startLine = info_.LineAt(session_.Pc());
        // Loop heads of the line already looked at: each is looked at once.
        std::set<std::uint16_t> loopsSeen{session_.Pc()};
        if (startLine != nullptr && debug::LineNeverEnds(target, info_, session_.Pc())) {
            return EndlessLine(name, *startLine);
        }
        unsigned steps = 0;
        while (true) {
            if (interrupted_) {
                ReportStop(StopCause::Interrupted);
                return Outcome::Done;
            }
            if (settings_.commandStepLimit != 0 && ++commandSteps > settings_.commandStepLimit) {
                return Fail(std::string(name) + ": stopped after " + std::to_string(settings_.commandStepLimit) +
                            " instructions at " + Describe(session_.Pc()));
            }
            if (++steps > settings_.lineStepLimit) {
                return Fail(std::string(name) + ": no new C line after " + std::to_string(settings_.lineStepLimit) +
                            " instructions; stopped at " + Describe(session_.Pc()));
            }
            const std::uint16_t pc = session_.Pc();
            std::vector<std::uint8_t> opcode;
            if (!ReadCode(pc, 3, opcode)) return Fail("cannot read the code at the PC");
            const debug::Instruction instruction = debug::Decode(opcode, pc);
            // A call pushes its return address just above SP, as does the
            // hardware entering an interrupt: returned once SP is back below.
            std::optional<std::pair<std::uint16_t, std::uint8_t>> runTo;
            if (instruction.IsCall() && (overCalls || info_.LineAt(instruction.Target()) == nullptr)) {
                const auto sp = ReadSp();
                if (!sp) return Fail("cannot read SP");
                runTo.emplace(instruction.Next(), static_cast<std::uint8_t>(*sp + 1));
            } else {
                session_.StepInstruction();
                if (debug::EnteredInterrupt(instruction, session_.Pc())) {
                    const auto sp = ReadSp();
                    std::uint8_t returnAddress[2] = {};
                    if (!sp || !target.Read(Space::Idata, static_cast<std::uint8_t>(*sp - 1), returnAddress, 2)) {
                        return Fail("cannot read the interrupt's return address");
                    }
                    runTo.emplace(static_cast<std::uint16_t>(returnAddress[0] | returnAddress[1] << 8),
                                  static_cast<std::uint8_t>(*sp - 1));
                }
            }
            if (runTo) {
                const auto cause = RunToReturn(runTo->first, runTo->second);
                if (!cause) {
                    return Fail(std::string(name) + ": the " + (instruction.IsCall() ? "call" : "interrupt") +
                                " did not return within " + std::to_string(settings_.lineStepLimit) +
                                " instructions; stopped at " + Describe(session_.Pc()));
                }
                if (*cause != StopCause::UntilReached) {
                    ReportStop(*cause);
                    return Outcome::Done;
                }
            }
            const std::uint16_t now = session_.Pc();
            const SourceLine* line = info_.LineAt(now);
            const bool sameLine = startLine != nullptr && line != nullptr && line->line == startLine->line &&
                                  line->file == startLine->file;
            // A jump back within the line: the head of a loop, which may have no way out.
            if (sameLine && now <= pc && loopsSeen.insert(now).second && debug::LineNeverEnds(target, info_, now)) {
                return EndlessLine(name, *startLine);
            }
            if (!info_.IsLineStart(now) || sameLine) continue;
            // A function's start before its prologue: on to its body.
            if (const Function* entered = info_.FunctionAt(now);
                entered != nullptr && entered->start == now && debug::BodyStart(target, info_, *entered) != now) {
                continue;
            }
            break;
        }
    }
    ShowStepStop(startFunction);
    ShowDisplays();
    return Outcome::Done;
}

CommandInterpreter::Outcome CommandInterpreter::EndlessLine(const char* command, const SourceLine& line) {
    return Fail(std::string(command) + ": " + line.file + ":" + std::to_string(line.line) +
                " loops for ever: no path of its code leaves the line (go runs on); stopped at " +
                Describe(session_.Pc()));
}

// As gdb shows a step's end: the line, and before it the function and
// file when the step left the function it began in (or the line's text
// cannot be shown).
void CommandInterpreter::ShowStepStop(const Function* startFunction) {
    const std::uint16_t pc = session_.Pc();
    const SourceLine* line = info_.LineAt(pc);
    if (line == nullptr) {
        console_.Print(Describe(pc) + "\n");
        return;
    }
    const Function* function = info_.FunctionAt(pc);
    // Without the source's text the line itself names function and file.
    const std::vector<std::string>& text = Source(line->file).lines;
    if (!text.empty() && (function != startFunction || text.size() < line->line)) {
        char address[16];
        std::snprintf(address, sizeof address, "0x%04X in ", pc);
        std::string where = info_.IsLineStart(pc) ? std::string() : std::string(address);
        if (function != nullptr) {
            where += function->name + " ()";
        } else if (const auto label = info_.CodeName(pc)) {
            where += *label;
        }
        console_.Print(where + (where.empty() ? "" : " ") + "at " + line->file + ":" + std::to_string(line->line) +
                       "\n");
    }
    ShowSourceLine(pc);
}

bool CommandInterpreter::ReadCode(std::uint16_t address, unsigned count, std::vector<std::uint8_t>& bytes) {
    return session_.Read(SpaceAddress(kSpaceCode, address), count, bytes) && bytes.size() == count;
}

}  // namespace zelkar::tool
