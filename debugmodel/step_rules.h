// What a C-line step needs to know of the code around the PC: whether the
// hardware took an interrupt on the last instruction, where a function's
// body begins after its prologue, and whether a line can never be left.
#pragma once

#include <cstdint>
#include <optional>

#include "debugmodel/instruction.h"
#include "debugmodel/target_view.h"

namespace zelkar::debug {

// After stepping `executed`, the PC is at `pc`: true when the chip entered
// an interrupt vector (0003h + 8n) that the instruction itself does not
// lead to. The return address the hardware pushed is then on the stack's
// top two bytes.
bool EnteredInterrupt(const Instruction& executed, std::uint16_t pc);

// The first address of the function's body, past the prologue that moves
// its arguments and saves registers, as gdb places a function's
// breakpoint: the first line record after the function's start whose line
// is another than the header's. The function's start when the header and
// the first statement share it, when no other line follows, or when the
// code in between does not run straight into it (a call, a return, a jump
// leaving it).
std::uint16_t BodyStart(TargetView& target, const tool::DebugInfo& info, const tool::Function& function);

// True when no run from pc can leave its C line: every instruction
// reachable from pc within the line jumps or falls only to addresses of
// the same line, and none calls, returns or jumps through a register. What
// such a loop reads does not matter, since no path out exists whatever the
// values are: an interrupt handler may change memory but returns into the
// loop. A loop with a way out (`while (!flag);`) is not such a line.
bool LineNeverEnds(TargetView& target, const tool::DebugInfo& info, std::uint16_t pc);

}  // namespace zelkar::debug
