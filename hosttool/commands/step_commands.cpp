// Stepping by machine instruction and by C line.
#include "hosttool/commands/command_interpreter.h"

namespace zelkar::tool {
namespace {

constexpr std::uint8_t kLcall = 0x12;

bool IsAcall(std::uint8_t opcode) { return (opcode & 0x1F) == 0x11; }

}  // namespace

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
// line: a loop within one line runs to its end (an endless one ends at the
// step limit or the stop key). A call is run at full speed to its return address when stepping
// over, or when the function called has no C lines (library code).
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
    std::uint32_t commandSteps = 0;
    for (std::uint32_t repeat = 0; repeat < count; ++repeat) {
        const SourceLine* startLine = info_.LineAt(session_.Pc());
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
            bool call = false;
            std::uint16_t returnTo = 0, target = 0;
            if (opcode[0] == kLcall) {
                call = true;
                returnTo = static_cast<std::uint16_t>(pc + 3);
                target = static_cast<std::uint16_t>(opcode[1] << 8 | opcode[2]);
            } else if (IsAcall(opcode[0])) {
                call = true;
                returnTo = static_cast<std::uint16_t>(pc + 2);
                target = static_cast<std::uint16_t>((returnTo & 0xF800) | (opcode[0] & 0xE0) << 3 | opcode[1]);
            }
            if (call && (overCalls || info_.LineAt(target) == nullptr)) {
                // The call pushes its return address just above SP: it has
                // returned once SP is back below that.
                const auto sp = ReadSp();
                if (!sp) return Fail("cannot read SP");
                const auto cause = RunToReturn(returnTo, static_cast<std::uint8_t>(*sp + 1));
                if (!cause) {
                    return Fail(std::string(name) + ": the call did not return within " +
                                std::to_string(settings_.lineStepLimit) + " instructions; stopped at " +
                                Describe(session_.Pc()));
                }
                if (*cause != StopCause::UntilReached) {
                    ReportStop(*cause);
                    return Outcome::Done;
                }
            } else {
                session_.StepInstruction();
            }
            const std::uint16_t now = session_.Pc();
            if (!info_.IsLineStart(now)) continue;
            const SourceLine* line = info_.LineAt(now);
            const bool otherLine = startLine == nullptr || line == nullptr || line->line != startLine->line ||
                                   line->file != startLine->file;
            if (otherLine) break;
        }
    }
    ShowSourceLine(session_.Pc());
    if (info_.LineAt(session_.Pc()) == nullptr) console_.Print(Describe(session_.Pc()) + "\n");
    ShowDisplays();
    return Outcome::Done;
}

bool CommandInterpreter::ReadCode(std::uint16_t address, unsigned count, std::vector<std::uint8_t>& bytes) {
    return session_.Read(SpaceAddress(kSpaceCode, address), count, bytes) && bytes.size() == count;
}

}  // namespace zelkar::tool
